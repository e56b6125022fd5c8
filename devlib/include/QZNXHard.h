/* Public interface of the device library QZNXHard.
 *
 * One 84-byte register image per device index (0..63) lives inside the
 * library. The setters edit that image only; SetCmdNX sends it. The
 * transport operations open the instrument, exchange one request and reply,
 * and close it again before they return. Results: 1 done, 0 refused/failed. */
#ifndef QZNXHARD_H
#define QZNXHARD_H

#include <stdint.h>

#if defined(QZNXHARD_BUILD)
#define QZNX_API __attribute__((visibility("default")))
#else
#define QZNX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The 12 words of one trigger condition, as the application keeps them. */
typedef struct TrigParameterBlock {
    uint32_t w[12];
} TrigParameterBlock;

/* Register image setters. */
QZNX_API int32_t Set_Sample_Rate(uint16_t index, uint16_t rateIndex);
QZNX_API int32_t Set_SampleDepth(uint16_t index, uint32_t depth);
QZNX_API int32_t Set_Pre_Tri(uint16_t index, uint16_t percent);
QZNX_API int32_t Set_PWMV(uint16_t index, double voltageA, double voltageB);
QZNX_API int32_t Set_Trig_En(uint16_t index, uint16_t enableA, uint16_t enableB);
QZNX_API int32_t Set_Tri_Logic(uint16_t index, uint16_t logic);
QZNX_API int32_t Set_Trig_Parameter(uint16_t index, uint16_t block, const TrigParameterBlock* param);
QZNX_API void Set_Tri_Clk(uint16_t index, uint16_t block, uint16_t channel);
QZNX_API void Set_Tri_Edge(uint16_t index, uint16_t block, uint16_t edge);
QZNX_API void Set_Tri_Data_Range(uint16_t index, uint16_t block, uint32_t maximum, uint32_t minimum,
                                 uint32_t mask, uint16_t mode);
QZNX_API void Set_Tri_Data_Time(uint16_t index, uint16_t block, uint32_t maximum, uint32_t minimum,
                                uint16_t mode);
QZNX_API void Set_Tri_Data_Equ(uint16_t index, uint16_t block, uint32_t value, uint32_t mask, uint16_t mode);
QZNX_API void Set_Tri_Intr(uint16_t index, uint16_t block, uint16_t equalEnable, uint16_t durationEnable,
                           uint16_t rangeEnable);
QZNX_API int32_t Trevi_SetData(uint16_t index, uint32_t value);
QZNX_API int32_t Trevi_Set_Sync_Trig(uint16_t index, uint16_t flag1, uint16_t flag2);
QZNX_API int32_t Trevi_Set_Check_Mode(uint16_t index, uint16_t mode);
QZNX_API void RestReg(uint16_t index);

/* Transport. */
QZNX_API int32_t DevConnect(uint16_t index);
QZNX_API int32_t InitDevice(uint16_t index);
QZNX_API int32_t SetCmdNX(uint16_t index);
QZNX_API int32_t GetDataCmd(uint16_t index);
QZNX_API int32_t GetLogicCmd(uint16_t index);
QZNX_API int32_t ReadCollectStatus(uint16_t index);
QZNX_API int32_t ReadLogicData(uint16_t index, uint32_t* levels);
QZNX_API int32_t Trevi_Read_Trig_Status(uint16_t index);
QZNX_API int32_t Trevi_ReadData(uint16_t index);
QZNX_API int32_t ReadDevVersion(uint16_t index);
QZNX_API int32_t ReadSrcData(uint16_t index, uint32_t* dest, uint32_t count, uint16_t unused);
/* As ReadSrcData; after every stored word *progress holds the number of words
 * stored so far. The counter is written atomically (relaxed), so another
 * thread may read it with an atomic load while the fetch runs. */
QZNX_API int32_t ReadSrcDataPrivate(uint16_t index, uint32_t* dest, uint32_t count, uint16_t unused,
                                    uint32_t* progress);
QZNX_API int32_t Trevi_Set_Sync_Trig_Output(uint16_t index);
QZNX_API int32_t Trevi_Eraser_Data(uint16_t index);

/* Read-only view of a device's register image (84 bytes), for hosts and
 * tests that show or check what will be sent. NULL for an index above 63. */
QZNX_API const uint8_t* QZNX_RegisterImage(uint16_t index);

#ifdef __cplusplus
}
#endif

#endif

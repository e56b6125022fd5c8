#pragma once
// The texts of the trigger dialogs under their numbers: string ids (10000 and
// above), control ids (the caption of that control in every dialog) and the
// dialog's resource id (its title). The English texts here are the defaults;
// a language file replaces them by the same numbers (captions and the title
// through TranslateDialog, string ids through triggerText).
#include <QtCore/QString>

class QWidget;

namespace nx::dialogs::trigger {

// String ids used by the trigger dialogs.
namespace sid {
enum : int {
    Rise = 10005,
    Fall = 10006,
    RiseOrFall = 10007,
    None = 10008,
    Next = 10009,
    Current = 10010,
    Previous = 10011,
    Samples = 10012,
    PreTriggerPos = 10015,
    EqualToMax = 10024,
    EqualToMinOrMax = 10025,
    NotInRange = 10026,
    InRange = 10027,
    TriggerTypeRoot = 10046,
    GroupSingleSignal = 10047,
    GroupBus = 10048,
    GroupAdvance = 10049,
    GroupImmediately = 10050,
    TypeLabelFirst = 10051, // 10051..10058: the labels of trigger types 0..7
    // Messages of OK when the chosen page cannot be applied.
    NoBusToTrigger = 10059,
    BusWithoutSignal = 10060,
};
}

// Resource ids: the dialog (its title) and the pages.
namespace rid {
enum : int {
    TrigSetup = 311,
    PageSingleSignal = 312,
    PictureFirst = 313, // 313..320: pictures of trigger types 0..7
    PageBus = 322,
    PageAdvance = 323,
    PageImmediately = 325,
    PictureImmediately = 327,
};
}

// The English default of a string, control or dialog id; empty when none.
QString englishText(int id);

// The text the dialogs show for string id `id`: that of the language that
// applies to `context` (see TranslateDialog.h), the English default when the
// language has no text for it.
QString triggerText(const QWidget* context, int id);

} // namespace nx::dialogs::trigger

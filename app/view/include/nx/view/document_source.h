#pragma once
// The frame's data taken from the document, under its display-data lock.
#include "nx/view/frame.h"
#include "nx/view/reducing_preparer.h"

class CNXDoc;

namespace nx::view {

class DocumentFrameSource final : public FrameSource {
public:
    // `preparer` is the one installed in the document (null: draw from the
    // samples only).
    DocumentFrameSource(CNXDoc& doc, const ReducingPreparer* preparer)
        : doc_(doc), preparer_(preparer)
    {
    }
    void withData(const std::function<void(const FrameData&)>& use) override;

private:
    CNXDoc& doc_;
    const ReducingPreparer* preparer_;
};

} // namespace nx::view

#pragma once
// The six application looks, by their command ids.
class QApplication;

namespace nx::shell {

inline constexpr int kDefaultLook = 208;

// True for the ids 210, 208, 215, 218, 216 and 217.
bool isLookId(int id);

// Applies the look to the whole application (style and palette).
void applyLook(QApplication& app, int id);

} // namespace nx::shell

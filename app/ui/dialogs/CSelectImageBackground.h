/// Asks whether a picture without colours has a white or a black background.
#pragma once

class QWidget;

namespace CSelectImageBackground {

/// Cancelling keeps `white`.
bool askForWhite(QWidget* owner, bool white);

} // namespace CSelectImageBackground

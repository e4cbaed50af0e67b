// Whether a key press would change an editor's value, so that the editor
// must ask its field binding first.
#pragma once

class QKeyEvent;

namespace vorlex {

bool ChangesText(const QKeyEvent& Event);

}  // namespace vorlex

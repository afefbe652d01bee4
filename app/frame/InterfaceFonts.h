#pragma once

#include <QStringList>

namespace tarvel {

// The faces the window draws Japanese with. The build cuts the system's Noto Sans CJK JP faces
// (proportional and monospaced) down to the characters of the program's texts and builds them
// in (cmake/japanese-faces); a window that maps them instead of the system's collections holds
// some 12 MB less. Each cut face takes its system face's place wherever fontconfig would pick
// that face, so the same face is chosen for the same character as before (and draws it the
// same), while a character the cut face lacks (a host or process name in Chinese, say) falls
// through to the system's faces as before.
class InterfaceFonts {
public:
    // Registers the built-in faces and the fontconfig rules that put them in front of the
    // faces they were cut from. Before the first text is laid out (the font database keeps
    // the fallbacks it has looked up); once, later calls do nothing. Without built-in faces
    // (the build found no system faces to cut) nothing changes.
    static void install();
    // The built-in families registered by install().
    static QStringList families();
};

}  // namespace tarvel

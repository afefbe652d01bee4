#pragma once

#include <QString>
#include <QStringView>

namespace tarvel {

// Text from outside (a process's environment, a package's files, a peer's answer) as it may
// be shown: control characters (escape sequences included), the characters that reorder
// text (direction overrides, embeddings, isolates and marks), U+FFFD (what undecodable bytes
// became) and lone surrogates are removed, white space is trimmed, and at most
// maximumLength characters are kept. Only a bounded prefix of the text is looked at, so a
// huge text costs no more than a short one.
QString displayText(QStringView text, qsizetype maximumLength);

}  // namespace tarvel

#pragma once

#include <QString>

namespace tarvel::TarvelLocalization {

// The text to show for a Japanese source text in the current display language.
QString localized(const QString& key);

}  // namespace tarvel::TarvelLocalization

#include "app/core/TarvelLocalization.h"

namespace tarvel::TarvelLocalization {

QString localized(const QString& key) { return key; }

}  // namespace tarvel::TarvelLocalization

#include "Settings.h"

#include <QSettings>

#include "ArticleKey.h"
#include "ProgramDirectory.h"

namespace platform {

std::string ArticleKeyString() {
    QSettings ini(ProgramDirectory() + "/orrindal.ini", QSettings::IniFormat);
    return ini.value("Viewer/ArticleKey", QString::fromLatin1(kDefaultArticleKey))
        .toString()
        .toStdString();
}

} // namespace platform

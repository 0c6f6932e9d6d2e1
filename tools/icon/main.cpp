#include "ViewerIcon.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

const char* const IconName = "kelvra-viewer.png";
constexpr int LargestSize = 1024;

} // namespace

// Draws the viewer's icon at each size given into FOLDER/<size>x<size>/apps/, the layout of an
// icon theme, so that the folder installs as it is.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "Usage: %s FOLDER SIZE...\n", qPrintable(arguments.value(0)));
        return 2;
    }
    for (const QString& sizeText : arguments.mid(2)) {
        bool number = false;
        const int size = sizeText.toInt(&number);
        if (!number || size < 1 || size > LargestSize) {
            std::fprintf(stderr, "Not an icon size: %s\n", qPrintable(sizeText));
            return 2;
        }
        const QString folder = QString("%1/%2x%2/apps").arg(arguments[1]).arg(size);
        const QString path = folder + '/' + IconName;
        if (!QDir().mkpath(folder) || !ViewerIcon::draw(size).save(path, "PNG")) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

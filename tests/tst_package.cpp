/*
 * Makes the Debian package of the build with CPack and inspects it as a user's system would
 * receive it. initTestCase does this once: it writes the package to a temporary folder, lists its
 * paths and unpacks it there without installing it. The tests only read these shared results, so
 * none depends on another having run. Checks that need lintian, appstreamcli or nm are skipped
 * where the tool is missing.
 */
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// In milliseconds, so five minutes, for each program that run() starts.
constexpr int PackagingTimeout = 300000;

// The exit code means something only when finished is true, so callers look at finished as well.
struct Run {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Starts the program directly, without a shell, and blocks until it ends. One that cannot be
// started, crashes or exceeds the time limit leaves finished false.
Run run(const QString& program, const QStringList& arguments, const QString& folder = QString()) {
    QProcess process;
    // Error messages land in the same text as normal output, so a failed check that prints the
    // output also shows the reason.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Run result;
    result.finished =
        process.waitForFinished(PackagingTimeout) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Paths in the archive without the leading "./".
QStringList listedPaths(const QString& listing) {
    QStringList paths;
    // Takes the last word of a line if it starts with "./": a line ending in "
    // ./usr/bin/kelvra-cli" gives "usr/bin/kelvra-cli". Folders keep their closing slash, and the
    // bare "./" of the root is dropped because at least one more character is needed.
    const QRegularExpression entry(R"(\s\./(\S+)$)");
    const QStringList lines = listing.split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            paths.append(match.captured(1));
    }
    return paths;
}

// Reads Qt resources too, such as ":/about.html". A file that cannot be opened gives an empty
// text, which then fails the caller's check of its contents.
QString fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Lines of lintian's report that Debian would not accept: errors and warnings.
QStringList complaints(const QString& report) {
    // The report is split first, so "^" stands for the start of each line. Lines with other
    // letters, such as "I: ", are let through.
    return report.split('\n').filter(QRegularExpression("^[EW]: "));
}

// The texts by which the about page names each licence the copyright file can give.
const QMap<QString, QString> AboutLicenceTexts = {
    {"GPL-3+", "GNU General Public License, version 3 or later"},
    {"GPL-2+", "GNU General Public License, version 2 or later"},
};

// Has no leading slash, so that it matches an entry of paths and can be joined to the unpacked
// folder; QDir::filePath returns an absolute path unchanged.
const char* const MetainfoPath = "usr/share/metainfo/kelvra-viewer.metainfo.xml";

} // namespace

// The Debian package of this build: what it holds, what it depends on, and whether the
// programs it installs find the project's libraries where it puts them.
class PackageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void packageHolds_data();
    void packageHolds();
    void packageLeavesOutWhatIsNotTheViewer();
    void dependsOnTheRuntimePackages_data();
    void dependsOnTheRuntimePackages();
    void installedProgramsFindTheirLibraries_data();
    void installedProgramsFindTheirLibraries();
    void desktopEntryStartsTheViewerWithItsIcon();
    void lintianFindsNothingToReport();
    void copyrightStatesTheLicenceOfTheAboutPage();
    void metainfoValidates();
    void metainfoNamesTheHelpsScreenshots();
    void viewerLinksNoPseudoTerminal_data();
    void viewerLinksNoPseudoTerminal();

private:
    // Holds the package and its unpacked tree, and is removed from disk together with the test
    // object.
    QTemporaryDir folder;
    QString package;
    // Relative to the root of the archive; entries ending in "/" are folders.
    QStringList paths;
    QString unpacked;
};

// QtTest runs this before the other tests, and a failed check or a skip in here keeps them from
// running.
void PackageTest::initTestCase() {
    // The pages and pictures the package must agree with; nothing else of the viewer's library
    // is used here, so nothing else would load them.
    Q_INIT_RESOURCE(resources);
    if (QStandardPaths::findExecutable("dpkg-deb").isEmpty())
        QSKIP("dpkg-deb is not installed: no Debian package can be made or read here");
    QVERIFY(folder.isValid());
    // The -B option sends the package to the temporary folder, so the search below cannot pick up
    // one left from an earlier build.
    const Run packaging =
        run(KELVRA_CPACK, {"-G", "DEB", "--config", KELVRA_CPACK_CONFIG, "-B", folder.path()});
    QVERIFY2(packaging.finished && packaging.exitCode == 0, qPrintable(packaging.output));

    const QStringList packages = QDir(folder.path()).entryList({"*.deb"}, QDir::Files);
    // With exactly one package there is no doubt which one first() takes; it also fails if
    // packaging wrote none.
    QCOMPARE(packages.size(), 1);
    package = folder.filePath(packages.first());

    const Run contents = run("dpkg-deb", {"-c", package});
    QVERIFY2(contents.finished && contents.exitCode == 0, qPrintable(contents.output));
    paths = listedPaths(contents.output);
    // An empty list would let the tests that look for unwanted paths pass without having looked at
    // anything.
    QVERIFY2(!paths.isEmpty(), qPrintable(contents.output));

    unpacked = folder.filePath("root");
    // Extraction with -x only writes the files; it runs no install scripts and registers nothing
    // with the system.
    const Run extraction = run("dpkg-deb", {"-x", package, unpacked});
    QVERIFY2(extraction.finished && extraction.exitCode == 0, qPrintable(extraction.output));
}

// Each path is a row of its own, so a missing file is reported by name and the others are still
// checked.
void PackageTest::packageHolds_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("viewer") << "usr/bin/kelvra-viewer";
    QTest::newRow("board simulator") << "usr/bin/kelvra-board-simulator";
    QTest::newRow("command line") << "usr/bin/kelvra-cli";
    QTest::newRow("desktop entry") << "usr/share/applications/kelvra-viewer.desktop";
    for (const char* size : {"16x16", "32x32", "48x48", "256x256"})
        QTest::newRow(qPrintable(QString("icon %1").arg(size)))
            << QString("usr/share/icons/hicolor/%1/apps/kelvra-viewer.png").arg(size);
    QTest::newRow("README") << "usr/share/doc/kelvra-viewer/README.md";
    QTest::newRow("change log") << "usr/share/doc/kelvra-viewer/changelog.gz";
    QTest::newRow("copyright") << "usr/share/doc/kelvra-viewer/copyright";
    QTest::newRow("viewer's manual page") << "usr/share/man/man1/kelvra-viewer.1.gz";
    QTest::newRow("board program's manual page")
        << "usr/share/man/man1/kelvra-board-simulator.1.gz";
    QTest::newRow("command line's manual page") << "usr/share/man/man1/kelvra-cli.1.gz";
    QTest::newRow("AppStream metainfo") << MetainfoPath;
    for (const char* library :
         {"libkelvra-datautils.so", "libkelvra-ports.so", "libkelvra-simulated-port.so",
          "libkelvra-gui.so", "libkelvra-simulator.so"})
        QTest::newRow(library) << QString("usr/lib/kelvra-viewer/%1").arg(library);
}

void PackageTest::packageHolds() {
    QFETCH(QString, path);
    // Compares whole paths, not parts of them, and prints the full listing when one is missing.
    QVERIFY2(paths.contains(path), qPrintable(paths.join('\n')));
}

// Tests, benchmarks and the picture programs are the project's, not the user's.
void PackageTest::packageLeavesOutWhatIsNotTheViewer() {
    // Drops the folders, whose entries end in "/", and keeps the files.
    const QStringList files = paths.filter(QRegularExpression("[^/]$"));
    for (const QString& path : files) {
        QVERIFY2(!path.contains("tst_") && !path.contains("bench_") &&
                     !path.contains("kelvra-screenshots") && !path.contains("kelvra-icon"),
                 qPrintable(path));
    }
    // Nothing lands in the system's own library folders, where it could clash with a package.
    QVERIFY(paths.filter(QRegularExpression("^usr/lib/[^/]+\\.so")).isEmpty());
}

// The Qt that this test is built with is the one the programs link.
void PackageTest::dependsOnTheRuntimePackages_data() {
    QTest::addColumn<QString>("dependency");
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // The names carry the Qt major version, so each branch lists its own set; only the FFTW
    // package is the same in both.
    const auto names = {"libqt6core6",           "libqt6gui6",      "libqt6widgets6",
                        "libqt6serialport6",     "libqt6qml6",      "libqt6printsupport6",
                        "libqcustomplot2.1-qt6", "libfftw3-double3"};
#else
    const auto names = {"libqt5core5a",      "libqt5gui5",      "libqt5widgets5",
                        "libqt5serialport5", "libqt5qml5",      "libqt5printsupport5",
                        "libqcustomplot2.1", "libfftw3-double3"};
#endif
    for (const char* name : names)
        QTest::newRow(name) << name;
}

void PackageTest::dependsOnTheRuntimePackages() {
    QFETCH(QString, dependency);
    const Run fields = run("dpkg-deb", {"-f", package, "Depends"});
    QVERIFY2(fields.finished && fields.exitCode == 0, qPrintable(fields.output));
    QStringList names;
    // Entries may carry a version condition after a space, as in "libqt6gui6 (>= ...)"; the part
    // before the first space is the package name. Names are then compared whole, so a longer name
    // does not stand in for a shorter one.
    for (const QString& entry : fields.output.split(',', Qt::SkipEmptyParts))
        names.append(entry.trimmed().section(' ', 0, 0));
    QVERIFY2(names.contains(dependency), qPrintable(fields.output));
}

void PackageTest::installedProgramsFindTheirLibraries_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("viewer") << "usr/bin/kelvra-viewer";
    QTest::newRow("board simulator") << "usr/bin/kelvra-board-simulator";
    QTest::newRow("command line") << "usr/bin/kelvra-cli";
}

// The run path must lead from where the package puts a program to where it puts the libraries,
// and to nothing in this build folder.
void PackageTest::installedProgramsFindTheirLibraries() {
    QFETCH(QString, program);
    // Runs on the unpacked copy, so the loader has to find the libraries from there, as it would
    // from the installed place.
    const Run links = run("ldd", {QDir(unpacked).filePath(program)});
    QVERIFY2(links.finished && links.exitCode == 0, qPrintable(links.output));
    // ldd can end with code 0 although a library is missing, so its text has to be searched too.
    QVERIFY2(!links.output.contains("not found"), qPrintable(links.output));
    // From "libkelvra-gui.so => /some/folder/libkelvra-gui.so (0x...)" this captures the library's
    // name and the path it was loaded from.
    const QRegularExpression projectLibrary(R"((libkelvra-[\w-]+\.so) => (\S+))");
    auto found = projectLibrary.globalMatch(links.output);
    int projectLibraries = 0;
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        const QString expected =
            QDir(unpacked).filePath("usr/lib/kelvra-viewer/" + match.captured(1));
        // A run path relative to the program leaves ".." in the reported path. Canonical paths
        // remove that and resolve links, so the same file compares equal.
        QCOMPARE(QFileInfo(match.captured(2)).canonicalFilePath(),
                 QFileInfo(expected).canonicalFilePath());
        ++projectLibraries;
    }
    // Without a single match the loop above would check nothing and the test would pass.
    QVERIFY2(projectLibraries > 0, qPrintable(links.output));
}

// A menu entry whose program or icon is not where the package puts them shows nothing or
// starts nothing.
void PackageTest::desktopEntryStartsTheViewerWithItsIcon() {
    QFile entry(QDir(unpacked).filePath("usr/share/applications/kelvra-viewer.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    QCOMPARE(lines.first(), QString("[Desktop Entry]"));
    // Splits at the first "=" only, so a value may contain further ones. Lines without "=" become
    // keys with an empty value and do no harm here.
    for (const QString& line : lines)
        keys.insert(line.section('=', 0, 0), line.section('=', 1));
    QCOMPARE(keys.value("Type"), QString("Application"));
    // Exec may carry arguments: "kelvra-viewer %f" is cut to "kelvra-viewer" and looked up as
    // "usr/bin/kelvra-viewer".
    QVERIFY2(paths.contains("usr/bin/" + keys.value("Exec").section(' ', 0, 0)),
             qPrintable(keys.value("Exec")));
    // Icon is a theme name without folder or extension, so both are added before the lookup.
    QVERIFY2(paths.contains("usr/share/icons/hicolor/48x48/apps/" + keys.value("Icon") + ".png"),
             qPrintable(keys.value("Icon")));
    // Split into whole names, so that "ComputerScience" would not count as "Science".
    QVERIFY(keys.value("Categories").split(';').contains("Science"));
}

// What Debian's own archive checks on every package: policy, manual pages, change log,
// copyright, descriptions, hardening of the programs.
void PackageTest::lintianFindsNothingToReport() {
    if (QStandardPaths::findExecutable("lintian").isEmpty())
        QSKIP("lintian is not installed");
    // A limit of 0 makes lintian print every occurrence of a tag instead of cutting long lists
    // short.
    const Run check = run("lintian", {"--tag-display-limit", "0", package});
    QVERIFY2(check.finished, qPrintable(check.output));
    // Warnings are caught here whatever the exit code is; the exit code below catches a run that
    // failed without printing such a line.
    QVERIFY2(complaints(check.output).isEmpty(), qPrintable(check.output));
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

// The machine-readable copyright file and the about window must not promise different terms.
void PackageTest::copyrightStatesTheLicenceOfTheAboutPage() {
    const QString copyright =
        fileText(QDir(unpacked).filePath("usr/share/doc/kelvra-viewer/copyright"));
    QVERIFY(copyright.startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    const QRegularExpressionMatch licence =
        QRegularExpression(R"(^Files: \*\n(?:[A-Z][\w-]*:.*\n)*?License: (\S+)$)",
                           QRegularExpression::MultilineOption)
            .match(copyright);
    QVERIFY2(licence.hasMatch(), qPrintable(copyright));
    // This has to come before the lookup below: value() gives an empty text for an unknown
    // licence, and any page contains an empty text.
    QVERIFY2(AboutLicenceTexts.contains(licence.captured(1)), qPrintable(licence.captured(1)));
    const QString about = fileText(":/about.html");
    QVERIFY2(about.contains(AboutLicenceTexts.value(licence.captured(1))), qPrintable(about));
}

void PackageTest::metainfoValidates() {
    if (QStandardPaths::findExecutable("appstreamcli").isEmpty())
        QSKIP("appstreamcli is not installed");
    // With --no-net the addresses in the file are not fetched, so the result does not depend on a
    // connection.
    const Run check =
        run("appstreamcli", {"validate", "--no-net", QDir(unpacked).filePath(MetainfoPath)});
    QVERIFY2(check.finished && check.exitCode == 0, qPrintable(check.output));
    // The output is searched as one text here, so the multiline option is needed for "^" to match
    // at each line.
    QVERIFY2(
        !check.output.contains(QRegularExpression("^[EW]: ", QRegularExpression::MultilineOption)),
        qPrintable(check.output));
}

// A software centre shows the same pictures as the help.
void PackageTest::metainfoNamesTheHelpsScreenshots() {
    QFile file(QDir(unpacked).filePath(MetainfoPath));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList named;
    // atEnd() also becomes true on a parse error, which ends the loop early with a partial list;
    // hasError() after it tells the two apart.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("image"))
            named.append(QUrl(xml.readElementText()).fileName());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The help's pictures come from the resources registered in initTestCase.
    QStringList pictures = QDir(":/help/img").entryList({"*.png"}, QDir::Files);
    // Order does not matter, so both lists are sorted. Repeats are kept, and a picture named twice
    // makes the comparison fail.
    named.sort();
    pictures.sort();
    QCOMPARE(named, pictures);
}

void PackageTest::viewerLinksNoPseudoTerminal_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("viewer") << "usr/bin/kelvra-viewer";
    for (const char* library :
         {"libkelvra-datautils.so", "libkelvra-gui.so", "libkelvra-simulator.so"})
        QTest::newRow(library) << QString("usr/lib/kelvra-viewer/%1").arg(library);
}

// Pseudo-terminals belong to the board program and the tests: what the viewer links must build
// on systems that have none.
void PackageTest::viewerLinksNoPseudoTerminal() {
    QFETCH(QString, file);
    if (QStandardPaths::findExecutable("nm").isEmpty())
        QSKIP("nm is not installed");
    // Lists the symbols the file expects from other libraries. These stay in the dynamic table
    // even when a program is stripped.
    const Run symbols = run("nm", {"-D", "--undefined-only", QDir(unpacked).filePath(file)});
    QVERIFY2(symbols.finished && symbols.exitCode == 0, qPrintable(symbols.output));
    // Shows that the listing is a real one: an empty output would pass all the checks for absent
    // names below.
    QVERIFY2(symbols.output.contains("qt_version_tag"), qPrintable(symbols.output));
    for (const char* call : {"openpty", "forkpty", "posix_openpt", "grantpt", "tcsetattr"}) {
        // The word boundaries match whole symbol names, also when a version follows as in
        // "openpty@...", but not a longer name that merely contains one.
        QVERIFY2(!symbols.output.contains(QRegularExpression(QString("\\b%1\\b").arg(call))), call);
    }
}

// Needs no display: this main creates a QCoreApplication, and the installed programs are examined
// but not started by the tests themselves.
QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"

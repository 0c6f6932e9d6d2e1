// What a user or a user's file hands the viewer: text typed into the value fields, the result of
// a script, and exports into a file system that runs out of space. Each must end in a value in
// force inside its range, a bounded table, or the user's old file or the whole new one.
//
// Input: records; by the kind (modulo 3): 0 the record's bytes typed into a value field (the
// first byte picks the field), 1 the record's bytes as the expression a script returns, 2 an
// export of as many points as the first two bytes say into a file system with as many bytes of
// room as the next two bytes say, its values from the bytes after them.

#include "ExtendedPlot.h"
#include "FileChooser.h"
#include "FrequencyControl.h"
#include "FuzzEnvironment.h"
#include "FuzzRecords.h"
#include "LiveJSScript.h"
#include "SliderControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <sanitizer/lsan_interface.h>
#include <signal.h>
#include <sys/resource.h>

namespace {

struct SliderField {
    const char* caption;
    float value, minimum, maximum, step;
};
const SliderField SliderFields[] = {
    {"Voltage: %1 V", 0.0f, 0.0f, 3.3f, 0.001f},
    {"Number of samples: %1", 1.0f, 1.0f, 256.0f, 1.0f},
    {"Buffer size: %1 #", 1024.0f, 10.0f, 16384.0f, 1.0f},
    {"Duty cycle: %1 %", 50.0f, 0.0f, 100.0f, 0.1f},
};
constexpr int SliderCount = int(sizeof SliderFields / sizeof SliderFields[0]);
// What a frequency field may hold: the typed range, widened by the tolerance a typed value has.
constexpr float LowestHz = 0.9f;
constexpr float HighestHz = 5000000.1f;
const QByteArray OldContent = "the user's file\n";

// The file an export writes, chosen here instead of in a dialog.
QString& exportName() {
    static QString name;
    return name;
}

struct Fields {
    std::vector<std::unique_ptr<SliderControl>> sliders;
    std::unique_ptr<FrequencyControl> frequency;
};

Fields& fields() {
    static Fields built;
    return built;
}

QJSEngine& engine() {
    static QJSEngine scriptEngine;
    return scriptEngine;
}

QTemporaryDir& folder() {
    static QTemporaryDir directory;
    return directory;
}

void type(QLineEdit* field, const QString& text) {
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

void typeIntoField(const QByteArray& bytes) {
    const int choice = bytes.isEmpty() ? 0 : (unsigned char)bytes.at(0) % (SliderCount + 1);
    const QString text = QString::fromUtf8(bytes.mid(1));
    if (choice == SliderCount) {
        FrequencyControl* control = fields().frequency.get();
        type(control->findChild<QLineEdit*>(), text);
        const float hz = control->getValue();
        if (!std::isfinite(hz) || hz < LowestHz || hz > HighestHz)
            FuzzEnvironment::fail("a typed frequency outside its range is in force");
        return;
    }
    SliderControl* control = fields().sliders[size_t(choice)].get();
    const SliderField& field = SliderFields[choice];
    QLineEdit* edit = control->findChild<QLineEdit*>();
    type(edit, text);
    const float value = control->getValue();
    const float tolerance = 0.1f * field.step;
    if (!std::isfinite(value) || value < field.minimum - tolerance ||
        value > field.maximum + tolerance)
        FuzzEnvironment::fail("a typed value outside its range is in force");
}

void runScript(const QByteArray& expression) {
    const QString path = folder().filePath("result.js");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        FuzzEnvironment::fail("the script file cannot be written");
    file.write("(function (set) { return " + expression + "\n; })");
    file.close();
    // The engine's heap holds what the script made in memory that the leak checker does not
    // scan: what it points to is not leaked.
    const __lsan::ScopedDisabler engineHeap;
    LiveJSScript script(&engine(), path);
    const ScriptRows rows = script.callForRows({QJSValue()});
    if (rows.rows.size() > LiveJSScript::MaximumRows)
        FuzzEnvironment::fail("a script result fills more rows than the table takes");
    for (const auto& row : rows.rows) {
        if (row.first.size() > LiveJSScript::MaximumText ||
            row.second.size() > LiveJSScript::MaximumText)
            FuzzEnvironment::fail("a script result's text is longer than a cell takes");
    }
}

// A full disk, for this process: a write beyond the size fails instead of ending the process.
class FileSizeLimit {
public:
    // The fuzzer's own handler of the signal would end the run as "file size exceeded".
    explicit FileSizeLimit(rlim_t bytes) : previousHandler(signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);
    }

private:
    void (*previousHandler)(int);
    rlimit saved{};
};

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void exportIntoFullDisk(const QByteArray& bytes) {
    const auto byteAt = [&bytes](int i) { return i < bytes.size() ? (unsigned char)bytes[i] : 0; };
    const int points = byteAt(0) | byteAt(1) << 8;
    const rlim_t room = rlim_t(byteAt(2) | byteAt(3) << 8);
    ExtendedPlot plot;
    QVector<double> keys(points), values(points);
    for (int i = 0; i < points; ++i) {
        keys[i] = i;
        values[i] = bytes.size() > 4 ? byteAt(4 + i % (bytes.size() - 4)) * 0.01 : i * 0.01;
    }
    plot.addGraph()->setData(keys, values);

    exportName() = folder().filePath("whole.csv");
    plot.saveData();
    const QByteArray whole = contentOf(exportName());

    exportName() = folder().filePath("old.csv");
    QFile old(exportName());
    if (!old.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        old.write(OldContent) != OldContent.size())
        FuzzEnvironment::fail("the old file cannot be written");
    old.close();
    // A failed export warns in a box, which is answered as soon as it shows.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    {
        const FileSizeLimit fullDisk(room);
        plot.saveData();
    }
    FuzzEnvironment::turnEventLoop();
    const QByteArray left = contentOf(exportName());
    if (left != OldContent && left != whole)
        FuzzEnvironment::fail("an export left a file that is neither the old one nor the new");
    if (QDir(folder().path()).entryList(QDir::Files | QDir::Hidden).size() > 3)
        FuzzEnvironment::fail("an export left a temporary file behind");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv);
    FuzzEnvironment::buildOnce([] {
        for (const SliderField& field : SliderFields)
            fields().sliders.push_back(std::make_unique<SliderControl>(
                field.caption, field.value, field.minimum, field.maximum, field.step));
        fields().frequency = std::make_unique<FrequencyControl>("Frequency:", 100.0f, false);
        engine();
        folder();
        FileChooser::answerWith([](const FileChooser::Question&) {
            return FileChooser::Choice{exportName(), QString()};
        });
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRecords input(data, size);
    FuzzRecords::Record record;
    while (input.next(record)) {
        switch (record.kind % 3) {
        case 0:
            typeIntoField(record.toByteArray());
            break;
        case 1:
            runScript(record.toByteArray());
            break;
        default:
            exportIntoFullDisk(record.toByteArray());
            break;
        }
    }
    return 0;
}

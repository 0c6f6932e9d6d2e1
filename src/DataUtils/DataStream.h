#ifndef DATASTREAM_H
#define DATASTREAM_H

#include <QObject>
#include <QVector>

#include <memory>

class DataConverter;

// The samples of one channel of a capture: volts (Double) or bytes of eight logic lines (Bits).
// Scripts read it through getDoubleValue() and length(); the script engine never owns it.
class DataStream : public QObject {
    Q_OBJECT
public:
    enum DataType { Double = 0, Bits = 1 };
    Q_ENUM(DataType)

    DataStream(DataType kind, int length);
    explicit DataStream(QVector<double>* samples);
    explicit DataStream(QVector<unsigned char>* samples);
    ~DataStream() override;
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    void resize(int length);
    DataType getType() const;
    // The vector of the stream's own kind; null for the other kind.
    QVector<double>* getDouble();
    QVector<unsigned char>* getBits();
    double getOffset() const;

    void applyOffset(double offset);
    void removeOffset();
    // Replaces the samples of a Double stream by the converted codes with offset applied, in one
    // pass over the data; a Bits stream has no codes to convert and stays as it is.
    void convertCodes(DataConverter* converter, const unsigned char* data, int length, int stride,
                      double offset);

    // Sample i as measured, without the display offset: volts of a Double stream, the byte value
    // of a Bits stream; NaN for an index outside the samples.
    Q_INVOKABLE double getDoubleValue(int i);
    Q_INVOKABLE int length();

private:
    void keepFromScriptEngine();

    DataType type;
    std::unique_ptr<QVector<double>> doubles;
    std::unique_ptr<QVector<unsigned char>> bits;
    double appliedOffset = 0.0;
};

#endif // DATASTREAM_H

#ifndef CAPTUREAVERAGING_H
#define CAPTUREAVERAGING_H

#include "DataAveraging.h"
#include "DataSet.h"

#include <QVector>

// Block averaging of whole oscilloscope captures, in place. Once a block of `depth` captures of
// one layout is complete, the analog traces of the data set become the block's mean, and so
// does its x axis, which carries each capture's trigger correction; until the next block is
// complete, every capture is shown as that mean. The mean is taken of measured volts and shown
// with the set's present display offsets; digital streams stay as they came.
class CaptureAveraging {
public:
    CaptureAveraging();

    // 0 switches averaging off; switching it on starts afresh, without an old block's mean.
    void setDepth(unsigned int depth);
    unsigned int getDepth() const;
    // Takes the set's new capture, decoded with this full scale in volts, into the block and
    // shows the mean in it, if there is one.
    void average(DataSet* set, double fullScale);

private:
    // What makes captures comparable sample by sample: the type and length of every stream,
    // the length of the x axis, the time between samples and the volts of the highest code.
    struct Layout {
        QVector<int> streams;
        int samples = 0;
        double samplingFrequency = 0.0;
        double fullScale = 0.0;

        bool operator==(const Layout& other) const;
    };

    void follow(DataSet* set, double fullScale);
    void gather(DataSet* set);
    void scatter(DataSet* set);

    DataAveraging<double> averaging;
    unsigned int depth = 0;
    Layout layout;
    DataSet::OffsetCalculation scheme = DataSet::Stacked;
    // The result holds the mean of a complete block of the present layout.
    bool haveMean = false;
    QVector<double> input;
    Layout current;
};

#endif // CAPTUREAVERAGING_H

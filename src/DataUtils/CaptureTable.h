#ifndef CAPTURETABLE_H
#define CAPTURETABLE_H

class CsvWriter;
class DataSet;

// An oscilloscope capture as a table for a file: a comment line with the settings it was taken
// with (sample rate, trigger level, channel and position), a header row and one row per point of
// the time axis.
namespace CaptureTable {

// Columns: time_ms, the time axis as the plot shows it, then one column per stream in channel
// order: CHn_V with the measured volts of an analog channel (without its display offset), CHn_bits
// with the byte of logic lines of a digital one as an integer. A stream shorter than the time axis
// leaves its column empty in the rows that it lacks.
void write(DataSet* set, CsvWriter& csv);

} // namespace CaptureTable

#endif // CAPTURETABLE_H

#ifndef PROTOCOLCODES_H
#define PROTOCOLCODES_H

#include <cstdint>

// The numbers of the wire protocol, named once. The same letter means different things for
// different function ids, so command codes are grouped by the function they address.

namespace FunctionId {
constexpr int Device = 0;
constexpr int Scope = 1;
constexpr int PWM = 2;
constexpr int Voltmeter = 3;
constexpr int PWMInput = 4;
constexpr int Generator = 5;
constexpr int PulseCounter = 6;
} // namespace FunctionId

namespace Frame {
constexpr unsigned char TransferStart = 0xFF;
constexpr unsigned char ReplyStart = 0xFE;
// A command or reply frame: ReplyStart, the 32-bit value little-endian, the code, the function id.
constexpr int CommandSize = 7;
constexpr int ValueOffset = 1;
constexpr int ValueBytes = 4;
constexpr int CodeOffset = 5;
constexpr int FunctionOffset = 6;
// A transfer frame's header: TransferStart, the channel, the payload size little-endian.
constexpr int TransferHeaderSize = 4;
constexpr int ChannelOffset = 1;
constexpr int SizeOffset = 2;
// 16-bit quantities (codes, positions, counts, sizes) travel in the low bits of their field.
constexpr unsigned int Low16Bits = 0xFFFF;
} // namespace Frame

namespace Command {

namespace Device {
constexpr unsigned char EnterBootloader = 'B';
constexpr unsigned char NextConfiguration = 'C';
constexpr unsigned char GetItem = 'G';
} // namespace Device

// The item letters carried as the value of Device::GetItem.
namespace Query {
constexpr unsigned char TargetName = 'N';
constexpr unsigned char SupplyVoltage = 'V';
constexpr unsigned char ConfigurationName = 'C';
constexpr unsigned char Capabilities = 'F';
} // namespace Query

namespace Scope {
constexpr unsigned char Run = 'S';
constexpr unsigned char TriggerLevel = 'T';
constexpr unsigned char TriggerPosition = 'D';
constexpr unsigned char SampleRate = 'F';
constexpr unsigned char TriggerEdges = 'P';
constexpr unsigned char Channels = 'C';
constexpr unsigned char TriggerChannel = 'R';
constexpr unsigned char BufferSize = 'B';
constexpr unsigned char TriggerMode = 'M';
} // namespace Scope

namespace PWM {
constexpr unsigned char Frequency = 'F';
constexpr unsigned char DutyCycle = 'D';
constexpr unsigned char Run = 'S';
} // namespace PWM

namespace Voltmeter {
constexpr unsigned char Samples = 'A';
constexpr unsigned char Run = 'S';
} // namespace Voltmeter

namespace PWMInput {
constexpr unsigned char Run = 'S';
} // namespace PWMInput

namespace Generator {
constexpr unsigned char PhaseIncrement = 'R';
constexpr unsigned char Amplitude = 'A';
constexpr unsigned char Offset = 'O';
constexpr unsigned char Waveform = 'P';
constexpr unsigned char Run = 'S';
constexpr unsigned char FixedVoltage = 'V';
constexpr unsigned char FreeVoltage = 'G';
} // namespace Generator

namespace PulseCounter {
constexpr unsigned char Run = 'S';
} // namespace PulseCounter

// Values of the Run commands.
namespace RunValue {
constexpr unsigned int Stop = 0;
constexpr unsigned int Start = 1;
constexpr unsigned int Single = 2;
} // namespace RunValue

} // namespace Command

// Reply frames the viewer interprets, by the function id that sends them.
namespace Reply {

namespace Scope {
constexpr unsigned char BaseFrequency = 'F';
constexpr unsigned char Divisor = 'D';
constexpr unsigned char InputImpedance = 'R';
} // namespace Scope

namespace PWM {
constexpr unsigned char BaseFrequency = 'F';
constexpr unsigned char Divisor = 'D';
} // namespace PWM

} // namespace Reply

// How instrument settings are carried in a command's value.
namespace Encoding {

// Converter codes 0 … FullScaleCode stand for 0 … NominalVolts, until a board reports its own
// supply voltage.
namespace Analog {
constexpr int FullScaleCode = 4096;
constexpr double NominalVolts = 3.3;
} // namespace Analog

namespace Generator {
// The frequency is the increment of a 32-bit phase accumulator that advances this often.
constexpr double AccumulatorHertz = 1000000.0;
constexpr float AccumulatorSteps = 4294967296.0f;
constexpr std::uint32_t LargestIncrement = 0xFFFFFFFFu;
// Amplitude and offset: a percentage of full scale in 16 bits.
constexpr float SettingFullScale = 65535.0f;
// The fixed voltage: 65536 steps over the output's span, the top one unreachable.
constexpr float FixedVoltageSpan = static_cast<float>(Analog::NominalVolts);
constexpr float FixedVoltageSteps = 65536.0f;
constexpr std::uint32_t LargestFixedVoltageCode = Frame::Low16Bits;
} // namespace Generator

namespace PWM {
constexpr float DutyTenthsPerPercent = 10.0f;
} // namespace PWM

} // namespace Encoding

// Layouts of the transfers' payloads.
namespace Payload {

// An oscilloscope capture: a buffer count, one descriptor byte per buffer, then the buffers.
namespace Capture {
constexpr int ChannelsShift = 4;
constexpr int SampleWidthShift = 2;
constexpr int AnalogType = 0;
constexpr int AnalogSampleWidth = 2;
} // namespace Capture

// A voltmeter reading: the sample count, then one 32-bit sum per input and the reference.
namespace Voltmeter {
constexpr int CountBytes = 2;
constexpr int WordBytes = 4;
} // namespace Voltmeter

// A PWM input reading: three 32-bit little-endian words.
namespace PWMInput {
constexpr int ClockOffset = 0;
constexpr int PeriodOffset = 4;
constexpr int WidthOffset = 8;
constexpr int Size = 12;
} // namespace PWMInput

// A pulse counter reading: the frequency in Hz as one 32-bit little-endian word.
namespace PulseCounter {
constexpr int FrequencyOffset = 0;
constexpr int Size = 4;
} // namespace PulseCounter

} // namespace Payload

#endif // PROTOCOLCODES_H

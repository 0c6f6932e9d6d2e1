#ifndef VERSION_H
#define VERSION_H

// The program's version, shown in the main window's title and in the about window.
namespace Version {
constexpr int Major = 0;
constexpr int Minor = 5;
} // namespace Version

#endif // VERSION_H

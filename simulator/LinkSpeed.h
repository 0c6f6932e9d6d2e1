#ifndef LINKSPEED_H
#define LINKSPEED_H

// How fast the simulated board's USB link carries what the board sends. Full speed is what
// today's boards have; high speed is for trying the viewer with a faster board; an unpaced link
// hands over everything at once, so that only the board's sampling sets the pace.
enum class LinkSpeed { Full, High, Unpaced };

#endif // LINKSPEED_H

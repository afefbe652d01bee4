#pragma once

#include "app/core/ResourceFigures.h"
#include "app/core/texts/JsonSupport.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>

namespace tarvel {

// How far a figure read from outside (a sampling service's reply, Ollama's answer, a parent's
// API) may go and still describe a machine. A figure that is not finite, is negative or lies
// past its bound is no reading: the record that carries it is refused where it is decoded, as
// one of the wrong type is. The bounds are loose on purpose: they keep out what no machine can
// have, never a busy machine's real reading.
namespace plausible {

// Processors: the most a Linux kernel is built for (x86-64 with MAXSMP takes 8192).
inline constexpr qint64 maximumProcessors = 8192;

// CPU-seconds per second, summed over the processes of an application, against the processors
// that ran them. A service counts each process's time in scheduler ticks of 10 ms and divides
// by five seconds or more between dates taken a little apart from its reads, which can put a
// machine busy on every processor a few percent past its whole; a quarter past it is still
// that machine, beyond that the reading is not.
inline constexpr double cpuSecondsMargin = 1.25;

// Bytes of memory (a process's, a model's, a machine's in use or in all, its swap): 4 PiB, the
// most a 64-bit processor of today addresses (52 physical address bits on x86-64 and AArch64).
// Summed over processes that each count the pages they share, memory can pass the machine's
// own; it does not come near this.
inline constexpr quint64 maximumMemoryBytes = quint64(1) << 52;

// Bytes of a file system: 1 EiB, past the largest single volumes built (a few hundred PB).
inline constexpr quint64 maximumStorageBytes = quint64(1) << 60;

// Bytes per second over all of a machine's network interfaces: 1 PB/s, ten thousand times
// the fastest port sold (800 Gb/s).
inline constexpr double maximumBytesPerSecond = 1e15;

// Seconds since the system started: some three thousand years.
inline constexpr double maximumUptimeSeconds = 1e11;

// A model's context in tokens: what Ollama keeps it in, a 32-bit signed count.
inline constexpr qint64 maximumContextLength = INT32_MAX;

// The most CPU-seconds per second that processorCount processors give (at least one).
constexpr double maximumCPUSeconds(qint64 processorCount)
{
    return double(std::clamp<qint64>(processorCount, 1, maximumProcessors)) * cpuSecondsMargin;
}

// Whether a figure is a reading: finite and from 0 to maximum.
bool isReading(double value, double maximum);

// The figure as read: -0 becomes 0, so that no sign is shown for nothing.
inline double reading(double value) { return value + 0.0; }

// JSON members that throw DecodingError naming the key when missing, mistyped, negative,
// not finite or past maximum.
double figureMember(const Json& object, const char* key, double maximum);
quint64 bytesMember(const Json& object, const char* key, quint64 maximum);
qint64 countMember(const Json& object, const char* key, qint64 maximum);

// Throws DecodingError naming the first of the nine figures that no machine can have; takes
// the others as readings.
void requireReadings(ResourceFigures& figures);

// What is written for a peer: a figure brought within what its reader takes, so that a
// single figure that went wrong here neither fails the whole answer nor has the peer
// refuse it. Not finite or negative gives 0, past the bound gives the bound.
double writtenFigure(double value, double maximum);
quint64 writtenFigure(quint64 value, quint64 maximum);
qint64 writtenFigure(qint64 value, qint64 minimum, qint64 maximum);
ResourceFigures writtenFigures(const ResourceFigures& figures);

}  // namespace plausible

}  // namespace tarvel

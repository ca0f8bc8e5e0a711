#pragma once
// The face of the test library that carries the reporter and defers its
// thread events to the program that loads it.
#include <windows.h>

#include <cstdint>

// The threads the library made: [0] with CreateThread (it ends with
// ExitThread), [1] with BeginThread, created suspended and resumed from a
// frame that holds Marker, [2] a TThread of class TLibraryWorker.
struct TLibraryThreads {
    DWORD Ids[3];
    std::uint32_t StackBases[3];
    HANDLE Handles[3];
    std::uint32_t Marker[4];
};

// Starts the library's reporter as far as its threads go; 1 when it defers
// to the program.
using TLibraryStart = int (*)();
// Creates the three threads and waits until each runs.
using TLibraryCreateThreads = void (*)(TLibraryThreads* threads);
// Lets them end and waits for them.
using TLibraryReleaseThreads = void (*)();
using TLibraryStop = void (*)();

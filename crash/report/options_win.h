#pragma once
// The options of reporter-carrying modules on Windows: reading a module's
// stored data, and the named shared block through which the running
// module's options reach the other modules of the process.
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "crash/report/options.h"
#include "crash/report/options_container.h"

// The module that holds this copy of the reporter: the executable, or a
// library built with the reporter.
HMODULE BeaconRunningModule();

class TBeaconModuleOptionsEx : public TBeaconModuleOptions {
public:
    using TBeaconModuleOptions::TBeaconModuleOptions;
    ~TBeaconModuleOptionsEx() override;

    // Publishes the options, when they are the running module's, to its
    // shared block.
    void StoreSharedData() override;
    // On the running options, a real change also starts or stops the freeze
    // watchdog: it runs while both Active and FreezeActivate are on.
    void SetActive(bool value) override;
    void SetFreezeActivate(bool value) override;

protected:
    std::string ComputerName() const override;

private:
    void SwitchWatchdog();
};

// The options object of the running module, registered by the reporter's
// start-up; null before. Destroying the object clears the registration.
TBeaconModuleOptionsEx* RunningBeaconOptions();
void SetRunningBeaconOptions(TBeaconModuleOptionsEx* options);

// The freeze watchdog's switch (true: run); none until the watchdog installs
// it.
using TFreezeWatchdogSwitch = void (*)(bool run);
void SetFreezeWatchdogSwitch(TFreezeWatchdogSwitch sw);

// --- The running module's shared block ----------------------------------

// Creates the block with a zero first content byte: no options published.
void CreateSharedOptionsBlock();
// Replaces the block's content (one byte 1 and the options stream). A block
// that another holder keeps open keeps its size; content that does not fit
// is not written and the block keeps its previous content, to be replaced
// by a later publication. Returns whether the content was written.
bool PublishSharedOptions(std::string_view content);
void DeleteSharedOptionsBlock();

// Copies the content of a module's shared block in a process (without the
// size word); false when there is no such block.
bool ReadSharedOptionsBlock(DWORD processId, HMODULE module, std::string& content);

// --- Stored data ---------------------------------------------------------

// The module's reporter data: its "BBDATA" resource when that begins with the
// magic, else the block at the end of its file. Works on modules loaded as
// data files too (resource only).
TBeaconDataStatus ReadModuleBeaconData(HMODULE module, TBeaconData& data);

// Fills options from the module's stored data; for a module other than the
// running one, the options it published in its shared block then take the
// place of the stored ones. False, with the options unchanged, when the module
// has no usable data. Never raises.
bool LoadModuleOptions(HMODULE module, TBeaconModuleOptions& options, TBeaconData* data = nullptr);

// The reporter's start-up: when the running module carries reporter data,
// creates its empty shared block and its options object, loads them,
// registers them as the running options and publishes them. Null (and
// nothing created) when the module has no usable data.
std::unique_ptr<TBeaconModuleOptionsEx> StartRunningModuleOptions(TBeaconData* data = nullptr);

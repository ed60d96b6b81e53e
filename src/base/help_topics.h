// The help topic numbers: each screen, form and question sets one before it
// waits for input, and F1 shows the help panel of that number.
#pragma once

#include <cstdint>

namespace base::topic {
// Main menu and start-up.
constexpr uint16_t MainMenu = 1;               // "Main Menu", and its "Help" item
constexpr uint16_t ArchiveType = 2;            // "Select Archive type"
constexpr uint16_t AutomaticSelection = 3;     // the automatic-selection form
constexpr uint16_t InvalidDate = 4;            // "Date %s invalid", "Invalid date entered"
constexpr uint16_t SystemDefaults = 6;         // the system defaults form
constexpr uint16_t Utilities = 7;              // "Utilties" menu
constexpr uint16_t Colours = 8;                // "Set alternate display colors"
constexpr uint16_t RestoreIndexes = 9;         // "Build indexes from archive volume"
constexpr uint16_t DateSwitch = 15;            // "Error in date specification."
constexpr uint16_t FreespaceSwitch = 16;       // "Invalid /F specification..."
constexpr uint16_t NoMemory = 17;              // a lack of memory that ends the program
constexpr uint16_t ValidSettings = 26;         // "Valid settings are (Y)es, (N)o, ..."
constexpr uint16_t DescriptionsQuestion = 36;  // "Do you want to enter descriptions ..."
constexpr uint16_t DescriptionEntry = 37;      // "Enter a description for %s"
constexpr uint16_t DosCommand = 43;            // "Enter DOS command to execute:"
constexpr uint16_t QuitQuestion = 44;          // "Confirm:  Are you sure you want to quit?"
constexpr uint16_t CleanIndexes = 64;          // "Clean archive indexes"
constexpr uint16_t SummaryStatistics = 70;     // "Archive summary statistics"

// Archiving.
constexpr uint16_t IndexSave = 10;               // saving the index copy on the last volume
constexpr uint16_t DeleteArchived = 12;          // "Delete the archived files?"
constexpr uint16_t ArchiveLevel = 22;            // "Now determining exact archive level"
constexpr uint16_t QuitArchiveRun = 46;          // Esc during the archive run
constexpr uint16_t ArchiveComplete = 47;         // "Archiving complete. ..."
constexpr uint16_t ArchiveEndedAbnormally = 48;  // "Processing ended abnormally"
constexpr uint16_t ArchiveIoError = 66;  // "A disk I/O error has occured during archive ..."
constexpr uint16_t ArchiveRun = 68;      // the archive run's progress screen

// Groups.
constexpr uint16_t GroupArchiveQuestion = 18;  // "Do you want this to be group archive?"
constexpr uint16_t GroupForArchive = 19;       // "Select a group for archive processing."
constexpr uint16_t GroupForSelection = 20;     // a group to select files to restore, verify, list
constexpr uint16_t AddGroup = 21;              // "Add a group."

// Volumes and mounting.
constexpr uint16_t NewDiskette = 38;      // "Insert NEW archive diskette %d ..."
constexpr uint16_t ArchiveDiskette = 39;  // "Insert archive disk %d ..."
constexpr uint16_t QuitSafely = 40;       // "(You may safely quit at this point)"
constexpr uint16_t QuitNotAdvised = 41;   // "(It is not reccommended that you quit)"
constexpr uint16_t ArchiveCanceled = 42;  // "Archive processing has been canceled ..."
constexpr uint16_t WrongVolume = 55;      // "Incorrect volume mounted. ..."
constexpr uint16_t OverwriteVolume = 56;  // "All data on this disk will be over-written."

// Restoring, verifying and listing.
constexpr uint16_t RestoreSelection = 5;         // "Select files ARCHIVED from" (restore)
constexpr uint16_t BrowserSelection = 24;        // the list browser selecting files
constexpr uint16_t ManualSelection = 25;         // the manual selection browser
constexpr uint16_t LocateText = 28;              // "Text to locate"
constexpr uint16_t RestoreProgress = 29;         // the restore run's screen
constexpr uint16_t RestoreEndedAbnormally = 31;  // "Restore process ended abnormally"
constexpr uint16_t RestoreComplete = 32;         // the end of a restore or verify run
constexpr uint16_t VerifyFiles = 33;             // "Verify archived files"
constexpr uint16_t SortOrder = 35;               // "Change Sort order"
constexpr uint16_t VerifyEndedWithErrors = 52;   // "Verification process ended with errors."
constexpr uint16_t CrcError = 53;                // "CRC error on file %s"
constexpr uint16_t ReplaceExisting = 57;         // "File %s already exists.  Ok to replace?"
constexpr uint16_t RestoreIoError = 67;          // "A DOS I/O or CRC error has occured ..."
constexpr uint16_t ListArchived = 69;            // "List archived files"
constexpr uint16_t ListBrowser = 73;             // the list browser, list only
constexpr uint16_t ListOrProcess = 74;           // "Do you want to List the files ..."

// Choosing files by hand and viewing them.
constexpr uint16_t ViewFile = 11;         // the text and document viewer
constexpr uint16_t ManualDrive = 49;      // "Enter new drive letter"
constexpr uint16_t ManualTagTree = 50;    // "%s is marked.  Process all files within it?"
constexpr uint16_t ManualSortOrder = 51;  // the manual selection's "Change Sort order"
constexpr uint16_t ManualQuit = 45;       // "You have files tagged for archvial.  Are you sure ..."

// Housekeeping on demand.
constexpr uint16_t RemovalSelection = 13;  // "Delete Files", "Prepare files for ..."
constexpr uint16_t RemovalList = 14;       // "Select files for deletion" and its list
constexpr uint16_t PackIndex = 58;         // "Pack the archive index"
constexpr uint16_t DeleteRecords = 62;     // "Delete records"
}  // namespace base::topic

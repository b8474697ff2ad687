/*
 * Puts a counting layer between SQLite and its default VFS. install() copies the default VFS,
 * swaps in its own open and delete and registers the copy; each file opened after that is a File
 * whose methods forward to the real file stored behind it. Writes, truncations, syncs and deletes
 * pass through take() first, and the remaining calls go straight on. The counter and the fatal
 * step are globals of the process, so the count runs on across its databases and journals.
 * install() has to run before a database is opened, because a connection keeps the VFS it was
 * opened with.
 */
#include "support/steps/SqliteSteps.h"

#include <csignal>
#include <sqlite3.h>

namespace tessary::test::sqliteSteps {

namespace {

sqlite3_vfs* real = nullptr;
sqlite3_vfs counting;
int stepsTaken = 0;
int dieAt = 0;

// Called before the real operation, so the fatal step itself never happens: with dieAt 3, two
// steps reach the file and the third does not. The count is already 1 at the first comparison, so
// 0 matches no step.
void take()
{
    if (++stepsTaken == dieAt)
        std::raise(SIGKILL);
}

// The counting file, with the real VFS's file right behind it.
struct File {
    // Must stay first: SQLite only knows the sqlite3_file at the start, and realOf() casts that
    // pointer back to File.
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file)->real;
}

const sqlite3_io_methods& realMethods(sqlite3_file* file)
{
    return *realOf(file)->pMethods;
}

// The entries are positional and must keep the order of sqlite3_io_methods. Version 3 announces
// the shared memory and the fetch calls too, so SQLite may use them on the wrapper.
const sqlite3_io_methods methods = {
    3,
    [](sqlite3_file* f) { return realMethods(f).xClose(realOf(f)); },
    [](sqlite3_file* f, void* data, int size, sqlite3_int64 offset) { return realMethods(f).xRead(realOf(f), data, size, offset); },
    [](sqlite3_file* f, const void* data, int size, sqlite3_int64 offset) {
        take();
        return realMethods(f).xWrite(realOf(f), data, size, offset);
    },
    [](sqlite3_file* f, sqlite3_int64 size) {
        take();
        return realMethods(f).xTruncate(realOf(f), size);
    },
    [](sqlite3_file* f, int flags) {
        take();
        return realMethods(f).xSync(realOf(f), flags);
    },
    [](sqlite3_file* f, sqlite3_int64* size) { return realMethods(f).xFileSize(realOf(f), size); },
    [](sqlite3_file* f, int lock) { return realMethods(f).xLock(realOf(f), lock); },
    [](sqlite3_file* f, int lock) { return realMethods(f).xUnlock(realOf(f), lock); },
    [](sqlite3_file* f, int* reserved) { return realMethods(f).xCheckReservedLock(realOf(f), reserved); },
    [](sqlite3_file* f, int op, void* arg) { return realMethods(f).xFileControl(realOf(f), op, arg); },
    [](sqlite3_file* f) { return realMethods(f).xSectorSize(realOf(f)); },
    [](sqlite3_file* f) { return realMethods(f).xDeviceCharacteristics(realOf(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** map) {
        return realMethods(f).xShmMap(realOf(f), page, size, extend, map);
    },
    [](sqlite3_file* f, int offset, int n, int flags) { return realMethods(f).xShmLock(realOf(f), offset, n, flags); },
    [](sqlite3_file* f) { realMethods(f).xShmBarrier(realOf(f)); },
    [](sqlite3_file* f, int deleteFlag) { return realMethods(f).xShmUnmap(realOf(f), deleteFlag); },
    [](sqlite3_file* f, sqlite3_int64 offset, int size, void** data) { return realMethods(f).xFetch(realOf(f), offset, size, data); },
    [](sqlite3_file* f, sqlite3_int64 offset, void* data) { return realMethods(f).xUnfetch(realOf(f), offset, data); },
};

int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* counted = reinterpret_cast<File*>(file);
    // The real file's space starts right after this File; install() enlarges szOsFile so that
    // SQLite allocates room for both.
    counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
    const int result = real->xOpen(real, name, counted->real, flags, outFlags);
    // SQLite closes a file whose methods are set, even after a failed open.
    file->pMethods = counted->real->pMethods ? &methods : nullptr;
    return result;
}

int remove(sqlite3_vfs*, const char* name, int syncDirectory)
{
    take();
    return real->xDelete(real, name, syncDirectory);
}

} // namespace

void install(int dieAtStep)
{
    dieAt = dieAtStep;
    real = sqlite3_vfs_find(nullptr);
    // The copy keeps the default's other functions, so only opening and deleting take a detour.
    counting = *real;
    counting.zName = "counting";
    counting.szOsFile = int(sizeof(File)) + real->szOsFile;
    counting.xOpen = open;
    counting.xDelete = remove;
    sqlite3_vfs_register(&counting, 1);
}

int taken()
{
    return stepsTaken;
}

} // namespace tessary::test::sqliteSteps

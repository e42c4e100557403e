/*
 * Loads libpx.so.0 at run time and fills one static TPxlib with its functions, looked up by name.
 * The outcome is kept after the first call: success returns the same table every time, and a
 * failure returns null with the same reason and never retries. A table with some functions missing
 * is never handed out, because `loaded` is set only when every lookup succeeds.
 */
#include "data/oldformat/TPxlib.h"

#include <dlfcn.h>

namespace {

template <typename T>
bool Resolve(void* library, const char* name, T& function)
{
    // The cast turns dlsym's untyped address into the pointer type that TPxlib declares for that
    // function.
    function = reinterpret_cast<T>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

const TPxlib* TPxlib::Load(std::string& Why)
{
    static TPxlib library;
    static bool loaded = false;
    static std::string failure;
    if (!loaded && failure.empty()) {
        // The soname of Debian's pxlib1, the package the program depends on.
        void* handle = dlopen("libpx.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            // dlerror may give no text, and a non-empty reason is what stops later calls from
            // trying again.
            failure = error ? error : "libpx.so.0 cannot be loaded";
        } else {
            TPxlib& l = library;
            // The && chain stops at the first missing name and leaves the later pointers null.
            const bool all =
                Resolve(handle, "PX_boot", l.Boot) && Resolve(handle, "PX_new2", l.New2) &&
                Resolve(handle, "PX_open_fp", l.OpenFp) && Resolve(handle, "PX_create_fp", l.CreateFp) &&
                Resolve(handle, "PX_set_parameter", l.SetParameter) &&
                Resolve(handle, "PX_set_blob_file", l.SetBlobFile) && Resolve(handle, "PX_get_record", l.GetRecord) &&
                Resolve(handle, "PX_get_data_alpha", l.GetDataAlpha) &&
                Resolve(handle, "PX_get_data_bytes", l.GetDataBytes) &&
                Resolve(handle, "PX_get_data_double", l.GetDataDouble) &&
                Resolve(handle, "PX_get_data_long", l.GetDataLong) &&
                Resolve(handle, "PX_get_data_short", l.GetDataShort) &&
                Resolve(handle, "PX_get_data_byte", l.GetDataByte) &&
                Resolve(handle, "PX_get_data_bcd", l.GetDataBcd) &&
                Resolve(handle, "PX_get_data_blob", l.GetDataBlob) && Resolve(handle, "PX_strdup", l.Strdup) &&
                Resolve(handle, "PX_close", l.Close) && Resolve(handle, "PX_delete", l.Delete);
            if (all)
                loaded = true;
            else
                failure = "libpx.so.0 lacks a function this program uses";
        }
    }
    // After a success `failure` is empty, so Why is cleared.
    Why = failure;
    return loaded ? &library : nullptr;
}

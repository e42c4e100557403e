// The old-format library (pxlib), loaded only when a table file of the old format is to
// be read: a folder without one costs the program nothing of it at start-up.
#pragma once

// The library's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <string>

struct TPxlib {
    decltype(&PX_boot) Boot = nullptr;
    decltype(&PX_new2) New2 = nullptr;
    decltype(&PX_open_fp) OpenFp = nullptr;
    decltype(&PX_create_fp) CreateFp = nullptr;
    decltype(&PX_set_parameter) SetParameter = nullptr;
    decltype(&PX_set_blob_file) SetBlobFile = nullptr;
    decltype(&PX_get_record) GetRecord = nullptr;
    decltype(&PX_get_data_alpha) GetDataAlpha = nullptr;
    decltype(&PX_get_data_bytes) GetDataBytes = nullptr;
    decltype(&PX_get_data_double) GetDataDouble = nullptr;
    decltype(&PX_get_data_long) GetDataLong = nullptr;
    decltype(&PX_get_data_short) GetDataShort = nullptr;
    decltype(&PX_get_data_byte) GetDataByte = nullptr;
    decltype(&PX_get_data_bcd) GetDataBcd = nullptr;
    decltype(&PX_get_data_blob) GetDataBlob = nullptr;
    decltype(&PX_strdup) Strdup = nullptr;
    decltype(&PX_close) Close = nullptr;
    decltype(&PX_delete) Delete = nullptr;

    // The library, loaded on the first call; null when it cannot be, with the reason in
    // Why ("libpx.so.0: cannot open shared object file ...").
    static const TPxlib* Load(std::string& Why);
};

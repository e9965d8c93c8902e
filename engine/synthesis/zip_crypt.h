#pragma once

// The traditional PKWARE zip encryption, through minizip's own cipher
// routines (minizip/crypt.h).
//
// Debian's libminizip 1.1 cannot be used for it directly on 64-bit systems:
// its cipher reads zlib's 32-bit CRC table through a pointer to 64-bit
// values, so archives it encrypts cannot be opened by any other tool, and its
// reader is built without decryption. This unit calls the same routines with
// a CRC table of the type they expect; ZipArchive and the extraction routine
// feed them the raw entry data.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ZIP_CRYPT_HEADER_SIZE = 12 };

typedef struct ZipCryptKeys {
    unsigned long keys[3];
    unsigned long crcTable[256]; // zlib's CRC table, widened for the cipher
} ZipCryptKeys;

// Sets up `keys` from `password` and writes the 12-byte encryption header
// (random bytes, then the two high bytes of `crc` for the password check),
// already encrypted, into `header`.
void zip_crypt_make_header(
    const char* password, unsigned long crc, unsigned char header[ZIP_CRYPT_HEADER_SIZE], ZipCryptKeys* keys);

// Sets up `keys` from `password` for decryption.
void zip_crypt_init(const char* password, ZipCryptKeys* keys);

// Encrypts or decrypts `size` bytes in place, continuing the key stream.
void zip_crypt_encode(ZipCryptKeys* keys, unsigned char* data, size_t size);
void zip_crypt_decode(ZipCryptKeys* keys, unsigned char* data, size_t size);

#ifdef __cplusplus
}
#endif

/*
 * Runs minizip's cipher routines over key state that the caller owns. Both set-up calls fill the
 * table before deriving the keys, because the derivation already looks values up in it. Encoding
 * and decoding then advance those keys with each byte, so an entry's data must pass through once
 * and in order.
 */
#include "engine/synthesis/zip_crypt.h"

#include <stdlib.h>
#include <time.h>
#include <zlib.h>

#define INCLUDECRYPTINGCODE_IFCRYPTALLOWED
#include <minizip/crypt.h>

// minizip's cipher indexes its table as unsigned long; zlib's table holds
// 32-bit values.
static void widenCrcTable(ZipCryptKeys* keys)
{
    const z_crc_t* source = get_crc_table();
    for (int i = 0; i < 256; ++i)
        keys->crcTable[i] = source[i];
}

void zip_crypt_make_header(
    const char* password, unsigned long crc, unsigned char header[ZIP_CRYPT_HEADER_SIZE], ZipCryptKeys* keys)
{
    widenCrcTable(keys);
    crypthead(password, header, ZIP_CRYPT_HEADER_SIZE, keys->keys, keys->crcTable, crc);
}

void zip_crypt_init(const char* password, ZipCryptKeys* keys)
{
    widenCrcTable(keys);
    init_keys(password, keys->keys, keys->crcTable);
}

void zip_crypt_encode(ZipCryptKeys* keys, unsigned char* data, size_t size)
{
    const unsigned long* table = keys->crcTable;
    // Scratch for the zencode macro, which keeps the key stream byte here while the keys take in
    // the plain byte.
    int t;
    for (size_t i = 0; i < size; ++i)
        data[i] = (unsigned char)zencode(keys->keys, table, data[i], t);
}

void zip_crypt_decode(ZipCryptKeys* keys, unsigned char* data, size_t size)
{
    const unsigned long* table = keys->crcTable;
    for (size_t i = 0; i < size; ++i) {
        int c = data[i];
        zdecode(keys->keys, table, c);
        data[i] = (unsigned char)c;
    }
}

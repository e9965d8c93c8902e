/*
 * Checks that the record writer and the reading side agree on one layout. Records are written to a
 * memory stream, wrapped in a package with a length word and trailing bytes, then read back
 * through the format's offsets and through zuCreateFace. A second test feeds the bounds check
 * packages that are too short and offsets outside them.
 */
#include "runtime/lib/face_package_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/lib/face_model.h"
#include "runtime/lib/runtime_init.h"
#include "tests/support/faces/face_record_builder.h"

namespace runtime {
namespace {

using Bytes = std::vector<uint8_t>;

// What the writer puts into a stream, as bytes.
Bytes writtenRecord(const FaceModelRecordFields& fields, bool* ok)
{
    char* buffer = nullptr;
    size_t size = 0;
    // The stream allocates and grows `buffer` itself; both variables are dependable only after a
    // flush or close, so the close comes before the copy. The buffer then belongs to the caller
    // and is freed here.
    FILE* stream = open_memstream(&buffer, &size);
    *ok = writeFaceModelRecordFields(stream, fields);
    std::fclose(stream);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// A package around the record: the length word, the record, then image
// bytes that the record's reader must not take.
Bytes packageAround(const Bytes& record)
{
    // Reserves the length word's four bytes first, so the record starts right behind them.
    Bytes package(kPackageLengthWordSize);
    encodePackageLength(static_cast<uint32_t>(record.size()), package.data());
    package.insert(package.end(), record.begin(), record.end());
    package.insert(package.end(), {0, 0, 2, 0, 0, 0});
    return package;
}

TEST(FacePackageFormat, RecordsWrittenByTheWriterRoundTripThroughTheReader)
{
    ASSERT_EQ(zuInit(nullptr, nullptr), 1);
    const FaceChara chara = test::samplePhotoChara();
    const float animRect[kAnimRectValues] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<ExpressionRecord> expressions(3);
    // Gives the records different gains (0.5, 1.5, 2.5), so a swapped or repeated record would
    // show in the comparison.
    for (size_t i = 0; i < expressions.size(); ++i)
        expressions[i].gainScale = 0.5f + static_cast<float>(i);
    const FaceLayer layers[] = {test::makeLayer(0, 0, 0, 0.3f, 0.25f), test::makeLayer(3, 4, 2, 0.5f, 0.75f)};
    // Declared outside the loop so that it outlives the faces created from it.
    const std::unique_ptr<ExpressionTable> table = test::sampleExpressionTable(5);

    struct Case {
        const char* name;
        int32_t version, flags, expressionCount, layerCount;
    } cases[] = {
        {"photo eyes, expressions and layers", 2, 1, 3, 2},
        {"drawn eyes, no expressions, no layers", 2, 0, 0, 0},
        {"photo eyes, layers only", 2, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModelRecordFields fields;
        fields.version = c.version;
        fields.flags = c.flags;
        fields.chara = &chara;
        fields.expressionCount = c.expressionCount;
        fields.animRect = animRect;
        fields.expressions = expressions.data();
        fields.layerCount = c.layerCount;
        fields.layers = layers;
        bool ok = false;
        const Bytes record = writtenRecord(fields, &ok);
        ASSERT_TRUE(ok);
        // For three expressions and two layers this is 4880 + 3 * 528 + 2 * 64 = 6592 bytes.
        EXPECT_EQ(record.size(), faceModelRecordSize(c.expressionCount, c.layerCount));

        const Bytes package = packageAround(record);
        uint32_t recordLength = 0;
        ASSERT_TRUE(packageRecordBounds(package.data(), package.size(), 0, &recordLength));
        ASSERT_EQ(recordLength, record.size());
        const uint8_t* read = package.data() + kPackageLengthWordSize;
        EXPECT_EQ(readRecordU32(read + kRecordMagicOffset), kFaceModelMagic);
        EXPECT_EQ(readRecordI32(read + kRecordVersionOffset), c.version);
        EXPECT_EQ(readRecordI32(read + kRecordExpressionCountOffset), c.expressionCount);
        EXPECT_EQ(std::memcmp(read + kRecordAnimRectOffset, animRect, sizeof animRect), 0);
        // Steps by the padded stride of 528 but compares only the record's own 520 bytes.
        for (int32_t i = 0; i < c.expressionCount; ++i)
            EXPECT_EQ(std::memcmp(read + kRecordExpressionsOffset + kRecordExpressionStride * size_t(i),
                          &expressions[size_t(i)], sizeof(ExpressionRecord)),
                0);
        // The layer count has no fixed place, as it follows the expressions: with three of them it
        // sits at 4864 + 1584 = 6448.
        EXPECT_EQ(readRecordI32(read + recordLayerTableOffset(c.expressionCount)), c.layerCount);

        // The runtime's own reader makes a face of it.
        test::FacePtr face(zuCreateFace(read, recordLength, table.get()));
        ASSERT_TRUE(face);
        EXPECT_EQ(face->modelFlags, c.flags);
        EXPECT_EQ(std::memcmp(&face->chara, &chara, sizeof chara), 0);
        // Stops the test on a wrong count, since the loop below indexes the entries by it.
        ASSERT_EQ(face->layers.count, c.layerCount);
        for (int32_t i = 0; i < c.layerCount; ++i) {
            EXPECT_EQ(face->layers.entries[i].kind, layers[i].kind);
            EXPECT_EQ(face->layers.entries[i].mapIndex, layers[i].mapIndex);
            EXPECT_EQ(face->layers.entries[i].drawMode, layers[i].drawMode);
        }
    }
}

TEST(FacePackageFormat, LengthWordsThatRunPastThePackageAreRefused)
{
    // 50 bytes: the length word, 40 filler bytes as the record and 6 trailing ones. The bounds
    // check looks only at lengths, so the record need not be valid.
    const Bytes package = packageAround(Bytes(40, 7));
    struct Case {
        size_t length;
        int64_t offset;
        bool inside;
    } cases[] = {
        {package.size(), 0, true},
        {4 + 40, 0, true},  // the record ends exactly at the end
        {4 + 39, 0, false}, // one byte short
        {3, 0, false},      // no room for the length word
        {package.size(), -1, false},
        {package.size(), static_cast<int64_t>(package.size()) + 1, false},
    };
    for (const Case& c : cases) {
        uint32_t recordLength = 0;
        // The buffer stays whole and only the stated length shrinks, so even the refused cases
        // read no memory outside it. An offset past the end must be refused before the unsigned
        // subtraction, which would otherwise wrap to a huge remainder.
        EXPECT_EQ(packageRecordBounds(package.data(), c.length, c.offset, &recordLength), c.inside)
            << c.length << " " << c.offset;
    }
}

} // namespace
} // namespace runtime

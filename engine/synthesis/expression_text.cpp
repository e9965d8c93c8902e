/*
 * Fills the expression part of a face model record from a text file. The record is emptied first;
 * then the header's count is checked and sizes the vector, and the anim rect and the expressions
 * are read in that order, each from where the last read stopped.
 */
#include "engine/synthesis/expression_text.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

void clearExpressions(FaceModelRecord& record)
{
    record.expressionCount = 0;
    std::memset(record.animRect, 0, sizeof record.animRect);
    record.expressions.clear();
}

} // namespace

bool readExpressionText(const char* path, FaceModelRecord& record)
{
    clearExpressions(record);
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "r"));
    if (!file) {
        std::fprintf(stderr, "cannot open the expression text %s; the face gets no expressions\n", path);
        return false;
    }
    runtime::FaceanimHeader header;
    if (!runtime::readFaceanimHeader(file.get(), &header)) {
        std::fprintf(stderr, "the expression text %s ends at its header; the face gets no expressions\n", path);
        return false;
    }
    if (header.count > kMaxRecordExpressions) {
        std::fprintf(stderr, "the expression text %s holds %d expressions, more than the %d a face takes\n", path,
            header.count, kMaxRecordExpressions);
        return false;
    }
    // Sized before reading because the reader fills the elements in place through data().
    record.expressions.assign(static_cast<size_t>(header.count), runtime::ExpressionRecord{});
    if (!runtime::readFaceanimAnimRect(file.get(), record.animRect) ||
        !runtime::readFaceanimExpressions(file.get(), &header, record.expressions.data())) {
        std::fprintf(stderr, "the expression text %s is malformed or breaks off; the face gets no expressions\n", path);
        // By now the vector has its full size and the anim rect may be filled, so both are emptied
        // again.
        clearExpressions(record);
        return false;
    }
    record.expressionCount = header.count;
    return true;
}

} // namespace engine

// The engine and the face runtime print their own progress lines on standard
// output and standard error, some with bytes of other encodings (Shift-JIS
// marks, "¥n" written for a line break). A tool keeps them out of its result:
// while an EngineOutput lives, everything the process writes to its standard
// output and standard error is captured and, with `verbose`, passed on to
// standard error as readable UTF-8 (os::readableText); otherwise it is
// dropped.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace cli {

class EngineOutput {
public:
    explicit EngineOutput(bool verbose);
    ~EngineOutput();
    EngineOutput(const EngineOutput&) = delete;
    EngineOutput& operator=(const EngineOutput&) = delete;

    // The process's own standard output while its descriptor is captured:
    // where a tool prints its results meanwhile (flushed by stop()).
    std::FILE* result();

    // Ends the capture (flushing what the C streams still hold) and gives the
    // process its standard output and error back. Called by the destructor.
    void stop();

private:
    void forward();

    bool m_verbose;
    int m_savedOut = -1;
    int m_savedErr = -1;
    int m_read = -1;
    std::FILE* m_result = nullptr;
    std::thread m_reader;
};

} // namespace cli

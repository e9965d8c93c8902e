#pragma once

// Reports a programming error of a fetch client (a fetch begun without a
// request, an incomplete cookie) to the assertion handler with a fixed
// message, the function, the file and the line. When the handler returns
// (os::AssertionMode::LogAndContinue or Capture), the caller goes on as
// its contract says.
void htkProgrammingError(const char* message, const char* function, const char* file, int line);

#define HTK_PROGRAMMING_ERROR(message) htkProgrammingError((message), __func__, __FILE__, __LINE__)

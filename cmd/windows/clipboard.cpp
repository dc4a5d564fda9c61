#include "clipboard.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "utf16.h"
#include "windows_api.h"

namespace quenvale {
namespace {

// The variable that tells a copy of the program that it is the pending
// clear, and which inherited handle (a pipe) says what to clear.
constexpr wchar_t pendingClearVariable[] = L"QUENVALE_PENDING_CLEAR";

// Another program may hold the clipboard open for a moment.
bool openClipboard(HWND owner) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(20);
    }
    return false;
}

// A movable block of `size` bytes holding `bytes`, for SetClipboardData,
// which owns it once it is set.
HGLOBAL blockOf(const void* bytes, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr) return nullptr;
    void* at = GlobalLock(block);
    if (at == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(at, bytes, size);
    GlobalUnlock(block);
    return block;
}

// The formats that keep the text out of clipboard managers and monitors,
// the clipboard history (Win+V) and the cloud clipboard. The first wants
// any data; the other two a DWORD 0.
bool setPrivacyFormats() {
    const DWORD zero = 0;
    for (const wchar_t* name : {L"ExcludeClipboardContentFromMonitorProcessing",
                                L"CanIncludeInClipboardHistory", L"CanUploadToCloudClipboard"}) {
        const UINT format = RegisterClipboardFormatW(name);
        HGLOBAL block = format == 0 ? nullptr : blockOf(&zero, sizeof zero);
        if (block == nullptr) return false;
        if (SetClipboardData(format, block) == nullptr) {
            GlobalFree(block);
            return false;
        }
    }
    return true;
}

// The password as UTF-16 with its terminating zero, in a block of its own.
HGLOBAL textBlock(const Secret& password) {
    std::size_t units = 1;
    {
        Utf8Decoder decoder;
        Utf8Decoder::Out out{};
        for (std::uint8_t b : password.bytes()) units += decoder.put(b, out);
        units += decoder.finish(out);
        wipe(std::as_writable_bytes(std::span(out)));
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, units * sizeof(wchar_t));
    if (block == nullptr) return nullptr;
    auto* text = static_cast<wchar_t*>(GlobalLock(block));
    if (text == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    Utf8Decoder decoder;
    Utf8Decoder::Out out{};
    std::size_t at = 0;
    const auto put = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) text[at++] = static_cast<wchar_t>(out[i]);
    };
    for (std::uint8_t b : password.bytes()) put(decoder.put(b, out));
    put(decoder.finish(out));
    wipe(std::as_writable_bytes(std::span(out)));
    GlobalUnlock(block);
    return block;
}

// What the pending clear is told: when, and which state of the clipboard
// is still this copy. The clipboard's sequence number changes with every
// change of its contents, so the clear needs nothing of the password.
struct PendingClear {
    std::uint32_t seconds;
    std::uint32_t sequence;
};

// Starts a detached copy of the program that inherits only the pipe's
// reading end, and writes it what to clear.
void detachPendingClear(const PendingClear& clear) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return;
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);

    std::array<wchar_t, 32768> self{};
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    SIZE_T attributesSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
    std::array<std::uint8_t, 256> attributesBuffer{};
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    // Standard handles of its own, or it would be given this process's, and
    // whoever reads this run's output to its end would wait for it too. All
    // three are the pipe: it writes nothing, and under wine a handle without
    // a Unix descriptor behind it (NUL) leaves the caller's in its place.
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = readEnd;
    startup.StartupInfo.hStdOutput = readEnd;
    startup.StartupInfo.hStdError = readEnd;
    startup.lpAttributeList = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(static_cast<void*>(attributesBuffer.data()));
    bool started = false;
    if (length > 0 && length < self.size() && attributesSize <= attributesBuffer.size() &&
        InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &attributesSize)) {
        UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &readEnd,
                                  sizeof readEnd, nullptr, nullptr);
        // The handle's number in the child's variables: the command line
        // is the program's name alone, and carries nothing of the password.
        std::array<wchar_t, 32> value{};
        std::swprintf(value.data(), value.size(), L"%llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(readEnd)));
        SetEnvironmentVariableW(pendingClearVariable, value.data());
        std::array<wchar_t, 32772> commandLine{};
        std::swprintf(commandLine.data(), commandLine.size(), L"\"%ls\"", self.data());
        PROCESS_INFORMATION process{};
        started = CreateProcessW(self.data(), commandLine.data(), nullptr, nullptr, TRUE,
                                 DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT,
                                 nullptr, nullptr, &startup.StartupInfo, &process);
        SetEnvironmentVariableW(pendingClearVariable, nullptr);
        DeleteProcThreadAttributeList(startup.lpAttributeList);
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    CloseHandle(readEnd);
    if (started) {
        DWORD written = 0;
        WriteFile(writeEnd, &clear, sizeof clear, &written, nullptr);
    }
    CloseHandle(writeEnd);
}

}  // namespace

CopyResult copyToClipboard(Secret& password, unsigned clearSeconds, ByteSink&) {
    // A window of its own as the owner: with none, SetClipboardData may fail.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!openClipboard(owner)) {
        if (owner != nullptr) DestroyWindow(owner);
        return {CopyOutcome::Failed, "the clipboard is held open by another program"};
    }
    HGLOBAL text = textBlock(password);
    bool done = EmptyClipboard() && setPrivacyFormats() && text != nullptr &&
                SetClipboardData(CF_UNICODETEXT, text) != nullptr;
    if (!done) {
        if (text != nullptr) GlobalFree(text);
        // Nothing half set stays behind.
        EmptyClipboard();
    }
    CloseClipboard();
    if (owner != nullptr) DestroyWindow(owner);
    const DWORD sequence = GetClipboardSequenceNumber();
    if (!done) {
        return {CopyOutcome::Failed, "the clipboard did not take the text"};
    }
    if (clearSeconds != 0) {
        detachPendingClear({clearSeconds, sequence});
    }
    return {CopyOutcome::Copied, {}};
}

bool servePendingClear() {
    std::array<wchar_t, 32> value{};
    const DWORD length = GetEnvironmentVariableW(pendingClearVariable, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 || length >= value.size()) {
        return false;
    }
    SetEnvironmentVariableW(pendingClearVariable, nullptr);
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(value.data(), nullptr, 16)));
    PendingClear clear{};
    DWORD got = 0;
    const bool told = ReadFile(handle, &clear, sizeof clear, &got, nullptr) && got == sizeof clear;
    CloseHandle(handle);
    if (!told) {
        return true;
    }
    Sleep(clear.seconds * 1000);
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (openClipboard(owner)) {
        // Open, nobody can change it between the look and the clear. A later
        // copy, ours or anyone's, has changed the number: left alone.
        if (GetClipboardSequenceNumber() == clear.sequence) EmptyClipboard();
        CloseClipboard();
    }
    if (owner != nullptr) DestroyWindow(owner);
    return true;
}

}  // namespace quenvale

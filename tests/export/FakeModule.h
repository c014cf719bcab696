#pragma once
// The recording stand-in of the PDF module, loaded by the engine from a folder of its own.
#include "fakepdf/FakePdfModule.h"
#include "platform/AppFolders.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// The stand-in module, opened by the test as well so its record outlives the engine's unloads.
class FakeModule {
public:
    FakeModule()
    {
        m_handle = dlopen(PSV_FAKE_PDF_DIR "/Velkmoor.dll", RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
        reinterpret_cast<void (*)()>(dlsym(m_handle, "FakePdfReset"))();
        m_state = reinterpret_cast<FakePdfStateFn>(dlsym(m_handle, "FakePdfGetState"))();
        platform::SetExecutableFolderForTests(PSV_FAKE_PDF_DIR);
    }
    ~FakeModule()
    {
        platform::SetExecutableFolderForTests(QString());
        dlclose(m_handle);
    }
    FakePdfState& State() { return *m_state; }
    std::vector<FakePdfCall> Writes() const
    {
        std::vector<FakePdfCall> out;
        for (const auto& c : m_state->calls)
            if (c.function == "WriteRowInFile")
                out.push_back(c);
        return out;
    }

private:
    void* m_handle = nullptr;
    FakePdfState* m_state = nullptr;
};

/*
 * Looks up loadable modules by interface type and by plain name, expecting an object when both
 * names fit and null otherwise.
 */
#include "model/info/MetadataLibraries.h"
#include "platform/IDeviceServices.h"
#include "platform/LoadableModule.h"
#include "platform/MediaDecoding.h"
#include "platform/PdfRendering.h"
#include "platform/SoundPlayback.h"

#include <gtest/gtest.h>

// The checks do not stop at the first failure, so one run reports every module that cannot be
// loaded.
TEST(LoadableModuleTest, everyModuleIsBuiltWhereItIsLookedForAndAnswersItsInterface)
{
    EXPECT_NE(loadedModule<MediaDecoder>(), nullptr);
    EXPECT_NE(loadedModule<PdfRenderer>(), nullptr);
    EXPECT_NE(loadedModule<IDeviceServices>(), nullptr);
    EXPECT_NE(loadedModule<SoundPlayer>(), nullptr);
    EXPECT_NE(loadedModule<MetadataLibraries>(), nullptr);
    // Asked again, the same object: a module is loaded once.
    EXPECT_EQ(loadedModule<MediaDecoder>(), loadedModule<MediaDecoder>());
}

TEST(LoadableModuleTest, aMissingModuleOrAnInterfaceItDoesNotHaveGivesNothing)
{
    struct Case
    {
        const char* module;
        const char* interfaceName;
    };
    // The first case fails on the module name. The other two name a real module, so their null
    // comes from the interface name alone.
    for (const Case& c : {
             Case {"no-such-module", MediaDecoder::interfaceName},
             Case {MediaDecoder::moduleName, PdfRenderer::interfaceName},
             Case {PdfRenderer::moduleName, "PdfRenderer 0"},
         })
        EXPECT_EQ(LoadableModule::object(c.module, c.interfaceName), nullptr) << c.module << " " << c.interfaceName;
}

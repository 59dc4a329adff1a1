// Capture permissions and the link opener's URL scope.
#include <gtest/gtest.h>

#include <deskshell/media_policy.hpp>

using namespace deskshell;

TEST(MediaPolicy, MicrophoneOnlyForTheApplicationPage) {
  struct Case {
    MediaRequest request;
    const char* page;
    bool granted;
  };
  // Only a request with the first flag alone, from the application's own scheme with host
  // localhost, is granted; path, query and fragment are ignored. Any other flag, another host,
  // another scheme or an empty page is refused.
  const Case cases[] = {
      {{true, false, false}, "zorva://localhost", true},
      {{true, false, false}, "zorva://localhost/index.html?x#y", true},
      {{true, true, false}, "zorva://localhost", false},
      {{false, true, false}, "zorva://localhost", false},
      {{false, false, true}, "zorva://localhost", false},
      {{true, false, true}, "zorva://localhost", false},
      {{true, false, false}, "https://zorva.dev/", false},
      {{true, false, false}, "zorva://evil.example/", false},
      {{true, false, false}, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grant_media_request(c.request, c.page, "zorva"), c.granted) << c.page;
}

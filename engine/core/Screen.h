#pragma once
// The screen (window drawable) size in pixels. Headless runs use the default portrait size.

namespace engine {

class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    static void SetSize(int width, int height, float dpi = 160.0f);
    static constexpr int kDefaultWidth = 540;
    static constexpr int kDefaultHeight = 960;
};

}

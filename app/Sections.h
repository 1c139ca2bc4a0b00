// The main menu and the sections it leads to.
#pragma once

#include <cstdint>

// Runs the main menu until the user leaves, then shows the farewell article.
void MainMenuLoop();

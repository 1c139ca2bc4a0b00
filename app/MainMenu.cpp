#include "app/Sections.h"

void MainMenuLoop() {}

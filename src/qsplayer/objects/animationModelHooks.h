// The player's side of the model hooks of the frame animations: an
// animation of an outfit with a model file gets its model animation from the
// model container.
#pragma once

// Sets the hooks to the model container's operations and the container's
// scene source to the model importer; the shell calls it once at start,
// after the game control is made.
void InstallModelAnimationHooks();

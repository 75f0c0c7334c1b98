// World areas, members and chunk streaming: component types and their designer fields.
#pragma once

void RegisterAreaTypes();

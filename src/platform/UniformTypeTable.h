#pragma once

#include <vector>

// One declared uniform type. Lists are separated by spaces; the first MIME type and the first
// extension are the preferred ones. `description` is English, translated in the "UniformType"
// context, and used instead of the MIME database's text when set.
struct UniformTypeDeclaration
{
    const char* identifier;
    const char* parents;
    const char* mimeTypes;
    const char* extensions;
    const char* description;
};

// The declared types, parents before children.
const std::vector<UniformTypeDeclaration>& uniformTypeDeclarations();

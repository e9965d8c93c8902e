#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

class SynXMLElement;

// The qualified names of the elements one parse makes objects of, one
// shared copy of each: a feed's thousands of objects hold a pointer to a
// handful of names instead of a string each. A name is found by its
// element's namespace record and local name (the parser keeps one copy of
// each name, so a feed's names are a few dozen keys). The copies are
// shared pointers, so an object keeps its name after the parse, its
// document and this table are gone.
class SynElementNames {
public:
    std::shared_ptr<const std::string> nameOf(const SynXMLElement& element);

private:
    std::map<std::pair<const void*, const void*>, std::shared_ptr<const std::string>> m_names;
};

/*
 * Gives libobs sources typed properties by turning each one into a procedure on the source's own
 * procedure handler. Declaring registers a trampoline under a prefixed name; looking a property up
 * calls that trampoline with a type query and keeps the answer in a handle. Each later read, write
 * or function call fills a calldata, goes through Call to the trampoline, and from there reaches
 * the source's procedure. Handles hold the source weakly, so each access has to win a strong
 * reference first.
 */
#include "obs-ext/obs-ext.h"

#include <util/base.h>

#include <string>

struct obs_runtime_property {
    // Owned by the handle and released in property_destroy; it does not keep the source alive.
    obs_weak_source_t *source = nullptr;
    std::string proc;
    RuntimePropertyType type = RuntimePropertyType::Int;
};

namespace {

// One per declared property; lives as long as the source (freed by its "destroy" signal).
struct Declaration {
    RuntimePropertyType type;
    runtime_property_proc_t proc;
    void *data;
};

// "gain" becomes "voren_property_gain". Declaring and looking up must both use this, or the lookup
// finds nothing.
std::string ProcName(const char *name) { return std::string("voren_property_") + name; }

// The procedure registered with libobs: answers the type query itself, hands the rest to the source.
void Trampoline(void *data, calldata_t *cd)
{
    auto *declaration = static_cast<Declaration *>(data);
    // An ordinary call carries no "query_type", which reads as false, so it falls through to the
    // source's procedure.
    if (calldata_bool(cd, "query_type")) {
        calldata_set_int(cd, "type", int(declaration->type));
        return;
    }
    declaration->proc(declaration->data, cd);
}

void FreeDeclaration(void *data, calldata_t *) { delete static_cast<Declaration *>(data); }

// Calls the property's procedure on a live source; false when the source is gone.
bool Call(obs_runtime_property_t *property, calldata_t *cd)
{
    if (!property)
        return false;
    // The strong reference keeps the source, and with it the declaration its "destroy" signal
    // frees, alive until the procedure has returned.
    obs_source_t *source = obs_weak_source_get_source(property->source);
    if (!source)
        return false;
    const bool called = proc_handler_call(obs_source_get_proc_handler(source), property->proc.c_str(), cd);
    obs_source_release(source);
    return called;
}

} // namespace

void obs_source_declare_property(obs_source_t *source, const char *name, RuntimePropertyType type,
                                 runtime_property_proc_t proc, void *data)
{
    if (!source || !name || !*name || !proc)
        return;
    auto *declaration = new Declaration{type, proc, data};
    const std::string decl = "void " + ProcName(name) + "()";
    proc_handler_add(obs_source_get_proc_handler(source), decl.c_str(), Trampoline, declaration);
    signal_handler_connect(obs_source_get_signal_handler(source), "destroy", FreeDeclaration, declaration);
}

obs_runtime_property_t *obs_source_get_property(obs_source_t *source, const char *name)
{
    if (!source || !name)
        return nullptr;
    const std::string proc = ProcName(name);
    calldata_t cd = {};
    // Only the type is asked for, so a lookup never runs the source's procedure and has no side
    // effects there.
    calldata_set_bool(&cd, "query_type", true);
    const bool found = proc_handler_call(obs_source_get_proc_handler(source), proc.c_str(), &cd);
    // Read before the calldata is freed; when no procedure was found the value is meaningless and
    // is dropped below.
    const long long type = calldata_int(&cd, "type");
    calldata_free(&cd);
    if (!found)
        return nullptr;
    auto *property = new obs_runtime_property;
    property->source = obs_source_get_weak_source(source);
    property->proc = proc;
    property->type = RuntimePropertyType(type);
    return property;
}

void property_destroy(obs_runtime_property_t *property)
{
    if (!property)
        return;
    obs_weak_source_release(property->source);
    delete property;
}

// The handle must not be null here; unlike the getters and setters, this one reads it unchecked.
RuntimePropertyType property_type(const obs_runtime_property_t *property) { return property->type; }

long long property_int_get(obs_runtime_property_t *property)
{
    // Null has to be caught here already, because the type is read before Call makes its own
    // check.
    if (!property || property->type != RuntimePropertyType::Int)
        return 0;
    calldata_t cd = {};
    calldata_set_bool(&cd, "set", false);
    // Two cases end in 0: the call did not happen, or the procedure stored no "value".
    const long long value = Call(property, &cd) ? calldata_int(&cd, "value") : 0;
    calldata_free(&cd);
    return value;
}

void property_int_set(obs_runtime_property_t *property, long long value)
{
    if (!property || property->type != RuntimePropertyType::Int)
        return;
    calldata_t cd = {};
    calldata_set_bool(&cd, "set", true);
    calldata_set_int(&cd, "value", value);
    Call(property, &cd);
    calldata_free(&cd);
}

bool property_bool_get(obs_runtime_property_t *property)
{
    if (!property || property->type != RuntimePropertyType::Bool)
        return false;
    calldata_t cd = {};
    calldata_set_bool(&cd, "set", false);
    const bool value = Call(property, &cd) && calldata_bool(&cd, "value");
    calldata_free(&cd);
    return value;
}

void property_bool_set(obs_runtime_property_t *property, bool value)
{
    if (!property || property->type != RuntimePropertyType::Bool)
        return;
    calldata_t cd = {};
    calldata_set_bool(&cd, "set", true);
    calldata_set_bool(&cd, "value", value);
    Call(property, &cd);
    calldata_free(&cd);
}

std::string property_str_get(obs_runtime_property_t *property)
{
    if (!property || property->type != RuntimePropertyType::String)
        return std::string();
    calldata_t cd = {};
    calldata_set_bool(&cd, "set", false);
    std::string value;
    if (Call(property, &cd)) {
        // The text lives inside the calldata, so it is copied into a string before calldata_free;
        // a missing value gives null and becomes "".
        const char *text = calldata_string(&cd, "value");
        value = text ? text : "";
    }
    calldata_free(&cd);
    return value;
}

void property_str_set(obs_runtime_property_t *property, const char *value)
{
    if (!property || property->type != RuntimePropertyType::String)
        return;
    calldata_t cd = {};
    calldata_set_bool(&cd, "set", true);
    calldata_set_string(&cd, "value", value ? value : "");
    Call(property, &cd);
    calldata_free(&cd);
}

bool property_func_process(obs_runtime_property_t *property)
{
    if (!property || property->type != RuntimePropertyType::Function)
        return false;
    calldata_t cd = {};
    calldata_set_bool(&cd, "set", false);
    // True means only that a procedure was reached; whatever it did or failed to do is not
    // reported.
    const bool called = Call(property, &cd);
    calldata_free(&cd);
    return called;
}

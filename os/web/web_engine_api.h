/*
 * Turns plain calls of the engine's C functions into calls through a table of pointers. One list
 * of names yields both the table's members here and the lookups in web_engine_api.cpp, and the
 * defines at the end rewrite each name to its member. The order matters: the engine's real
 * declarations come first, the table takes its types from them, and only then are the names
 * redefined. A function that os/web starts to use needs both an entry in the list and a define.
 */
#pragma once

// The web engine's libraries (WebKitGTK, its JavaScript engine and libsoup),
// opened on the first call of one of their functions rather than when the
// program starts. They and the libraries they need cost every process that
// links them about a third of a second of loading, which a program that shows
// no page (most test programs, an application that has opened no web view
// yet) pays for nothing. GTK stays linked: the engine's libraries need it
// anyway. Every engine function os/web calls goes through api(); a file that
// includes this header calls them by their own names, and includes no engine
// header after it.

#include <webkit2/webkit2.h>

// X(name) for each function.
#define OS_WEB_ENGINE_FUNCTIONS(X)                                                                                     \
    X(jsc_value_is_null)                                                                                               \
    X(jsc_value_is_object)                                                                                             \
    X(jsc_value_is_string)                                                                                             \
    X(jsc_value_is_undefined)                                                                                          \
    X(jsc_value_object_get_property)                                                                                   \
    X(jsc_value_to_string)                                                                                             \
    X(soup_cookie_free)                                                                                                \
    X(soup_cookie_get_domain)                                                                                          \
    X(soup_cookie_get_expires)                                                                                         \
    X(soup_cookie_get_http_only)                                                                                       \
    X(soup_cookie_get_name)                                                                                            \
    X(soup_cookie_get_path)                                                                                            \
    X(soup_cookie_get_secure)                                                                                          \
    X(soup_cookie_get_value)                                                                                           \
    X(soup_cookie_new)                                                                                                 \
    X(soup_cookie_set_expires)                                                                                         \
    X(soup_cookie_set_http_only)                                                                                       \
    X(soup_cookie_set_secure)                                                                                          \
    X(soup_message_headers_append)                                                                                     \
    X(soup_message_headers_iter_init)                                                                                  \
    X(soup_message_headers_iter_next)                                                                                  \
    X(soup_message_headers_new)                                                                                        \
    X(webkit_cookie_manager_add_cookie)                                                                                \
    X(webkit_cookie_manager_add_cookie_finish)                                                                         \
    X(webkit_cookie_manager_delete_cookie)                                                                             \
    X(webkit_cookie_manager_delete_cookie_finish)                                                                      \
    X(webkit_cookie_manager_get_all_cookies)                                                                           \
    X(webkit_cookie_manager_get_all_cookies_finish)                                                                    \
    X(webkit_cookie_manager_get_type)                                                                                  \
    X(webkit_cookie_manager_set_accept_policy)                                                                         \
    X(webkit_input_method_context_get_type)                                                                            \
    X(webkit_javascript_result_get_js_value)                                                                           \
    X(webkit_navigation_action_get_navigation_type)                                                                    \
    X(webkit_navigation_action_get_request)                                                                            \
    X(webkit_navigation_action_is_user_gesture)                                                                        \
    X(webkit_navigation_policy_decision_get_navigation_action)                                                         \
    X(webkit_navigation_policy_decision_get_type)                                                                      \
    X(webkit_network_error_quark)                                                                                      \
    X(webkit_policy_decision_ignore)                                                                                   \
    X(webkit_policy_decision_use)                                                                                      \
    X(webkit_policy_error_quark)                                                                                       \
    X(webkit_security_manager_register_uri_scheme_as_cors_enabled)                                                     \
    X(webkit_security_manager_register_uri_scheme_as_secure)                                                           \
    X(webkit_settings_new)                                                                                             \
    X(webkit_settings_set_enable_smooth_scrolling)                                                                     \
    X(webkit_uri_request_get_http_headers)                                                                             \
    X(webkit_uri_request_get_http_method)                                                                              \
    X(webkit_uri_request_get_uri)                                                                                      \
    X(webkit_uri_request_new)                                                                                          \
    X(webkit_uri_scheme_request_finish)                                                                                \
    X(webkit_uri_scheme_request_finish_error)                                                                          \
    X(webkit_uri_scheme_request_finish_with_response)                                                                  \
    X(webkit_uri_scheme_request_get_type)                                                                              \
    X(webkit_uri_scheme_request_get_uri)                                                                               \
    X(webkit_uri_scheme_request_get_web_view)                                                                          \
    X(webkit_uri_scheme_response_new)                                                                                  \
    X(webkit_uri_scheme_response_set_content_type)                                                                     \
    X(webkit_uri_scheme_response_set_http_headers)                                                                     \
    X(webkit_uri_scheme_response_set_status)                                                                           \
    X(webkit_user_content_manager_add_script)                                                                          \
    X(webkit_user_content_manager_add_style_sheet)                                                                     \
    X(webkit_user_content_manager_new)                                                                                 \
    X(webkit_user_content_manager_register_script_message_handler_in_world)                                            \
    X(webkit_user_message_get_parameters)                                                                              \
    X(webkit_user_message_new)                                                                                         \
    X(webkit_user_script_new_for_world)                                                                                \
    X(webkit_user_script_unref)                                                                                        \
    X(webkit_user_style_sheet_new)                                                                                     \
    X(webkit_user_style_sheet_unref)                                                                                   \
    X(webkit_web_context_allow_tls_certificate_for_host)                                                               \
    X(webkit_web_context_get_security_manager)                                                                         \
    X(webkit_web_context_new_with_website_data_manager)                                                                \
    X(webkit_web_context_register_uri_scheme)                                                                          \
    X(webkit_web_context_send_message_to_all_extensions)                                                               \
    X(webkit_web_context_set_cache_model)                                                                              \
    X(webkit_web_context_set_web_extensions_directory)                                                                 \
    X(webkit_web_context_set_web_extensions_initialization_user_data)                                                  \
    X(webkit_web_view_can_go_back)                                                                                     \
    X(webkit_web_view_can_go_forward)                                                                                  \
    X(webkit_web_view_evaluate_javascript)                                                                             \
    X(webkit_web_view_evaluate_javascript_finish)                                                                      \
    X(webkit_web_view_execute_editing_command)                                                                         \
    X(webkit_web_view_get_type)                                                                                        \
    X(webkit_web_view_get_uri)                                                                                         \
    X(webkit_web_view_go_back)                                                                                         \
    X(webkit_web_view_go_forward)                                                                                      \
    X(webkit_web_view_is_loading)                                                                                      \
    X(webkit_web_view_load_html)                                                                                       \
    X(webkit_web_view_load_request)                                                                                    \
    X(webkit_web_view_reload)                                                                                          \
    X(webkit_web_view_send_message_to_page)                                                                            \
    X(webkit_web_view_send_message_to_page_finish)                                                                     \
    X(webkit_web_view_set_input_method_context)                                                                        \
    X(webkit_web_view_stop_loading)                                                                                    \
    X(webkit_web_view_terminate_web_process)                                                                           \
    X(webkit_website_data_manager_get_cookie_manager)                                                                  \
    X(webkit_website_data_manager_new_ephemeral)

namespace os::web_engine {

// Each member bears the name of the function it points to. That works only while the names are
// still plain identifiers, so the struct has to stand above the defines, and the loader, which
// assigns the members by name, switches the defines off.
struct Api {
// The operand of decltype is not evaluated, so naming the function here takes its exact type from
// the engine's header without making the program link to it. A changed signature in that header
// changes the pointer with it. The null lasts only until load() has assigned the member.
#define OS_WEB_ENGINE_POINTER(name) decltype(&::name) name = nullptr;
    // Each expansion brings its own semicolon, so none follows here. For soup_cookie_free the line
    // declares a member soup_cookie_free of type pointer to the function ::soup_cookie_free.
    OS_WEB_ENGINE_FUNCTIONS(OS_WEB_ENGINE_POINTER)
#undef OS_WEB_ENGINE_POINTER
};

// The functions, loaded once (from any thread). A library or function that
// cannot be loaded ends the process with its name, as the dynamic loader
// would have done at start.
const Api& api();

}

#ifndef OS_WEB_ENGINE_API_LOADER
// The defines take no parameters, so a name is replaced also where it is not called, as when its
// address is passed on. The name inside its own replacement is not expanded again, so it ends as
// the member's name. The leading :: finds the table from within any namespace. Without the define
// a name would mean the library's own symbol and bypass the table; without the list entry the
// define would name a member that does not exist.
#define jsc_value_is_null ::os::web_engine::api().jsc_value_is_null
#define jsc_value_is_object ::os::web_engine::api().jsc_value_is_object
#define jsc_value_is_string ::os::web_engine::api().jsc_value_is_string
// JavaScript's null and undefined are different values, and each test answers for one of them
// only. A property that an object lacks reads as undefined, so code that wants "nothing there" has
// to ask both.
#define jsc_value_is_undefined ::os::web_engine::api().jsc_value_is_undefined
// Hands the caller a reference of its own to the property's value, to be released with
// g_object_unref.
#define jsc_value_object_get_property ::os::web_engine::api().jsc_value_object_get_property
// The string is newly allocated, and the caller frees it with g_free. It converts values that are
// not strings too, so a caller that wants only real strings tests with jsc_value_is_string first.
#define jsc_value_to_string ::os::web_engine::api().jsc_value_to_string
// web_cookie_bridge.cpp passes this name without parentheses, cast to GDestroyNotify, to free a
// whole list. A define with parameters would leave that use alone; this one turns it into the
// loaded pointer.
#define soup_cookie_free ::os::web_engine::api().soup_cookie_free
// The strings that the cookie getters return belong to the cookie and go with it, so a caller
// copies what it keeps before soup_cookie_free.
#define soup_cookie_get_domain ::os::web_engine::api().soup_cookie_get_domain
// Null for a session cookie, so the result is tested before it is converted. The date stays the
// cookie's and is not released by the caller.
#define soup_cookie_get_expires ::os::web_engine::api().soup_cookie_get_expires
#define soup_cookie_get_http_only ::os::web_engine::api().soup_cookie_get_http_only
#define soup_cookie_get_name ::os::web_engine::api().soup_cookie_get_name
#define soup_cookie_get_path ::os::web_engine::api().soup_cookie_get_path
#define soup_cookie_get_secure ::os::web_engine::api().soup_cookie_get_secure
#define soup_cookie_get_value ::os::web_engine::api().soup_cookie_get_value
// Copies the strings it is given. Its last argument is the maximum age in seconds, where -1 stands
// for a session cookie.
#define soup_cookie_new ::os::web_engine::api().soup_cookie_new
// Takes a reference to the date rather than the caller's own, so the caller still releases what it
// created.
#define soup_cookie_set_expires ::os::web_engine::api().soup_cookie_set_expires
#define soup_cookie_set_http_only ::os::web_engine::api().soup_cookie_set_http_only
#define soup_cookie_set_secure ::os::web_engine::api().soup_cookie_set_secure
// Adds a header beside others of the same name instead of replacing them, so headers that may
// repeat, such as Set-Cookie, keep each of their values.
#define soup_message_headers_append ::os::web_engine::api().soup_message_headers_append
// Prepares an iterator that the caller provides, usually on the stack, so there is nothing to free
// afterwards. The headers must not change while it is in use.
#define soup_message_headers_iter_init ::os::web_engine::api().soup_message_headers_iter_init
// Returns false at the end, without setting the name and value. Those it does set point into the
// headers and are not the caller's to free.
#define soup_message_headers_iter_next ::os::web_engine::api().soup_message_headers_iter_next
#define soup_message_headers_new ::os::web_engine::api().soup_message_headers_new
// Only starts the change. The outcome comes to the callback from the GLib main context, so a
// caller that needs it at once has to keep that context running, as waitFor does in the cookie
// bridge.
#define webkit_cookie_manager_add_cookie ::os::web_engine::api().webkit_cookie_manager_add_cookie
// Each _finish function belongs to the call whose name it extends and is used in that call's
// callback, where it yields the result or sets the error. The two are separate defines because the
// preprocessor replaces whole names, never a part of one.
#define webkit_cookie_manager_add_cookie_finish ::os::web_engine::api().webkit_cookie_manager_add_cookie_finish
#define webkit_cookie_manager_delete_cookie ::os::web_engine::api().webkit_cookie_manager_delete_cookie
#define webkit_cookie_manager_delete_cookie_finish ::os::web_engine::api().webkit_cookie_manager_delete_cookie_finish
#define webkit_cookie_manager_get_all_cookies ::os::web_engine::api().webkit_cookie_manager_get_all_cookies
// Gives the caller both the list and the cookies in it, so both have to be freed. The backslash
// carries the define on to the next line; nothing, not even a space, may follow it.
#define webkit_cookie_manager_get_all_cookies_finish                                                                   \
    ::os::web_engine::api().webkit_cookie_manager_get_all_cookies_finish
// Seldom written out by callers: the cast WEBKIT_COOKIE_MANAGER(), as used in the cookie bridge,
// asks for the type through this function. The other _get_type entries serve the casts and type
// checks of their classes in the same way, so one that seems to have no caller may still be
// needed.
#define webkit_cookie_manager_get_type ::os::web_engine::api().webkit_cookie_manager_get_type
#define webkit_cookie_manager_set_accept_policy ::os::web_engine::api().webkit_cookie_manager_set_accept_policy
// The class is abstract, so its type serves as the parent of a subclass, and objects are made from
// that subclass.
#define webkit_input_method_context_get_type ::os::web_engine::api().webkit_input_method_context_get_type
// The value stays the property of the result it is read from. Code that keeps it longer takes a
// reference.
#define webkit_javascript_result_get_js_value ::os::web_engine::api().webkit_javascript_result_get_js_value
#define webkit_navigation_action_get_navigation_type                                                                   \
    ::os::web_engine::api().webkit_navigation_action_get_navigation_type
// The request belongs to the action, as the action does to its policy decision. Each is valid as
// long as its owner, so a caller releases neither.
#define webkit_navigation_action_get_request ::os::web_engine::api().webkit_navigation_action_get_request
#define webkit_navigation_action_is_user_gesture ::os::web_engine::api().webkit_navigation_action_is_user_gesture
#define webkit_navigation_policy_decision_get_navigation_action                                                        \
    ::os::web_engine::api().webkit_navigation_policy_decision_get_navigation_action
#define webkit_navigation_policy_decision_get_type ::os::web_engine::api().webkit_navigation_policy_decision_get_type
// Reached through the macro WEBKIT_NETWORK_ERROR, which stands for a call of this function. Error
// codes are numbered within their domain, so an error's domain has to be compared as well as its
// code.
#define webkit_network_error_quark ::os::web_engine::api().webkit_network_error_quark
// A policy decision is answered once, with this or with webkit_policy_decision_use. The answer may
// come after the signal handler has returned, provided that the handler returned true and a
// reference to the decision was kept.
#define webkit_policy_decision_ignore ::os::web_engine::api().webkit_policy_decision_ignore
#define webkit_policy_decision_use ::os::web_engine::api().webkit_policy_decision_use
// The domain behind WEBKIT_POLICY_ERROR, which covers loads that a policy stopped, as opposed to
// the network failures above.
#define webkit_policy_error_quark ::os::web_engine::api().webkit_policy_error_quark
// Acts on the security manager of one context, so a scheme is made known there for each context
// that serves it.
#define webkit_security_manager_register_uri_scheme_as_cors_enabled                                                    \
    ::os::web_engine::api().webkit_security_manager_register_uri_scheme_as_cors_enabled
#define webkit_security_manager_register_uri_scheme_as_secure                                                          \
    ::os::web_engine::api().webkit_security_manager_register_uri_scheme_as_secure
#define webkit_settings_new ::os::web_engine::api().webkit_settings_new
#define webkit_settings_set_enable_smooth_scrolling ::os::web_engine::api().webkit_settings_set_enable_smooth_scrolling
// Null when the request is not an HTTP one, so a caller tests before it starts an iterator on the
// headers.
#define webkit_uri_request_get_http_headers ::os::web_engine::api().webkit_uri_request_get_http_headers
#define webkit_uri_request_get_http_method ::os::web_engine::api().webkit_uri_request_get_http_method
#define webkit_uri_request_get_uri ::os::web_engine::api().webkit_uri_request_get_uri
#define webkit_uri_request_new ::os::web_engine::api().webkit_uri_request_new
// A scheme request is completed by one of the three finish functions, and the page's load waits
// until then. The completion may come after the scheme's callback has returned if the callback
// kept a reference. A stream length of -1 means that the length is not known.
#define webkit_uri_scheme_request_finish ::os::web_engine::api().webkit_uri_scheme_request_finish
#define webkit_uri_scheme_request_finish_error ::os::web_engine::api().webkit_uri_scheme_request_finish_error
// The form to use when the page has to see a status or headers of its own. The plain finish above
// carries only a stream, its length and a content type.
#define webkit_uri_scheme_request_finish_with_response                                                                 \
    ::os::web_engine::api().webkit_uri_scheme_request_finish_with_response
#define webkit_uri_scheme_request_get_type ::os::web_engine::api().webkit_uri_scheme_request_get_type
#define webkit_uri_scheme_request_get_uri ::os::web_engine::api().webkit_uri_scheme_request_get_uri
#define webkit_uri_scheme_request_get_web_view ::os::web_engine::api().webkit_uri_scheme_request_get_web_view
#define webkit_uri_scheme_response_new ::os::web_engine::api().webkit_uri_scheme_response_new
#define webkit_uri_scheme_response_set_content_type ::os::web_engine::api().webkit_uri_scheme_response_set_content_type
// Takes over the headers it is given, so the caller does not release them afterwards.
#define webkit_uri_scheme_response_set_http_headers ::os::web_engine::api().webkit_uri_scheme_response_set_http_headers
#define webkit_uri_scheme_response_set_status ::os::web_engine::api().webkit_uri_scheme_response_set_status
// The manager keeps its own reference to the script, so the caller still drops the one it got on
// creation, with webkit_user_script_unref. Style sheets work alike.
#define webkit_user_content_manager_add_script ::os::web_engine::api().webkit_user_content_manager_add_script
#define webkit_user_content_manager_add_style_sheet ::os::web_engine::api().webkit_user_content_manager_add_style_sheet
#define webkit_user_content_manager_new ::os::web_engine::api().webkit_user_content_manager_new
// Returns false when the handler name is already registered in that world. The signal is connected
// before this call, or messages sent in between are lost.
#define webkit_user_content_manager_register_script_message_handler_in_world                                           \
    ::os::web_engine::api().webkit_user_content_manager_register_script_message_handler_in_world
// Null when the message was created without parameters; otherwise the variant belongs to the
// message.
#define webkit_user_message_get_parameters ::os::web_engine::api().webkit_user_message_get_parameters
// Takes over a floating variant, so parameters built in the call itself need no release.
#define webkit_user_message_new ::os::web_engine::api().webkit_user_message_new
#define webkit_user_script_new_for_world ::os::web_engine::api().webkit_user_script_new_for_world
#define webkit_user_script_unref ::os::web_engine::api().webkit_user_script_unref
#define webkit_user_style_sheet_new ::os::web_engine::api().webkit_user_style_sheet_new
#define webkit_user_style_sheet_unref ::os::web_engine::api().webkit_user_style_sheet_unref
// The exception holds for the one certificate with the one host; another certificate on that host
// still fails.
#define webkit_web_context_allow_tls_certificate_for_host                                                              \
    ::os::web_engine::api().webkit_web_context_allow_tls_certificate_for_host
#define webkit_web_context_get_security_manager ::os::web_engine::api().webkit_web_context_get_security_manager
// The context holds its own reference to the data manager, which is why makeContext in
// web_engine.cpp can release its own once the context is set up.
#define webkit_web_context_new_with_website_data_manager                                                               \
    ::os::web_engine::api().webkit_web_context_new_with_website_data_manager
#define webkit_web_context_register_uri_scheme ::os::web_engine::api().webkit_web_context_register_uri_scheme
// Sent to the extension of each web process of the context and gives no reply;
// webkit_web_view_send_message_to_page is the one that can be answered.
#define webkit_web_context_send_message_to_all_extensions                                                              \
    ::os::web_engine::api().webkit_web_context_send_message_to_all_extensions
#define webkit_web_context_set_cache_model ::os::web_engine::api().webkit_web_context_set_cache_model
// Read when a web process starts, so this and the user data below have to be set before the
// process they are meant for is launched.
#define webkit_web_context_set_web_extensions_directory                                                                \
    ::os::web_engine::api().webkit_web_context_set_web_extensions_directory
#define webkit_web_context_set_web_extensions_initialization_user_data                                                 \
    ::os::web_engine::api().webkit_web_context_set_web_extensions_initialization_user_data
#define webkit_web_view_can_go_back ::os::web_engine::api().webkit_web_view_can_go_back
#define webkit_web_view_can_go_forward ::os::web_engine::api().webkit_web_view_can_go_forward
// Runs in the page's process and returns before the script has run. A script length of -1 means
// that the text ends at its null character.
#define webkit_web_view_evaluate_javascript ::os::web_engine::api().webkit_web_view_evaluate_javascript
// Returns null and sets the error when the script throws; otherwise the value is the caller's to
// release.
#define webkit_web_view_evaluate_javascript_finish ::os::web_engine::api().webkit_web_view_evaluate_javascript_finish
#define webkit_web_view_execute_editing_command ::os::web_engine::api().webkit_web_view_execute_editing_command
#define webkit_web_view_get_type ::os::web_engine::api().webkit_web_view_get_type
// The string belongs to the view and may be replaced when the view navigates, so it is copied if
// it is to be kept. It can be null before a first load.
#define webkit_web_view_get_uri ::os::web_engine::api().webkit_web_view_get_uri
#define webkit_web_view_go_back ::os::web_engine::api().webkit_web_view_go_back
#define webkit_web_view_go_forward ::os::web_engine::api().webkit_web_view_go_forward
#define webkit_web_view_is_loading ::os::web_engine::api().webkit_web_view_is_loading
#define webkit_web_view_load_html ::os::web_engine::api().webkit_web_view_load_html
#define webkit_web_view_load_request ::os::web_engine::api().webkit_web_view_load_request
#define webkit_web_view_reload ::os::web_engine::api().webkit_web_view_reload
#define webkit_web_view_send_message_to_page ::os::web_engine::api().webkit_web_view_send_message_to_page
// The reply is the caller's to release; null comes with an error, for instance when nothing in the
// page's process answered the message.
#define webkit_web_view_send_message_to_page_finish ::os::web_engine::api().webkit_web_view_send_message_to_page_finish
#define webkit_web_view_set_input_method_context ::os::web_engine::api().webkit_web_view_set_input_method_context
#define webkit_web_view_stop_loading ::os::web_engine::api().webkit_web_view_stop_loading
// The view outlives its process: it reports the end through the signal web-process-terminated, and
// a later load starts a new process.
#define webkit_web_view_terminate_web_process ::os::web_engine::api().webkit_web_view_terminate_web_process
// The cookie manager belongs to the data manager, so makeContext passes it on to bridgeCookies
// without releasing it.
#define webkit_website_data_manager_get_cookie_manager                                                                 \
    ::os::web_engine::api().webkit_website_data_manager_get_cookie_manager
// Keeps the site data in memory only. The result is the caller's own reference, which makeContext
// drops after the context has taken one.
#define webkit_website_data_manager_new_ephemeral ::os::web_engine::api().webkit_website_data_manager_new_ephemeral
#endif

// Hands its arguments (joined by spaces) to the open window titled TITLE as
// copy-data and ends, as a browser's second start hands a new address to the
// running browser. Exit code 1 when no such window is open, 2 when the
// window did not answer within 2 s.
//
//   link_forward --title TITLE ARG ...
//
// It stands for a browser in the link benchmark, so it does only that job,
// with libxcb alone: a Qt program would spend most of the measured time
// loading its libraries. The window is found as the X11 layer of kuruten3
// finds it (the top-most window of that title the window manager lists, or
// without one a viewable child of the root; _NET_WM_NAME, else WM_NAME) and
// the packet is the one the README documents.
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
enum TAtom {
    kWmCheck,
    kStacking,
    kClientList,
    kNetWmName,
    kUtf8,
    kCopyData,
    kCopyDataData,
    kCopyDataDone,
    kAtomCount
};
const char* const kAtomNames[kAtomCount] = {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST",
                                            "_NET_WM_NAME",             "UTF8_STRING",               "KURUTEN_COPYDATA",
                                            "KURUTEN_COPYDATA_DATA",    "KURUTEN_COPYDATA_DONE"};

// The 32-bit values of a window or list property; empty when it is missing.
std::vector<uint32_t> Values(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<uint32_t> out;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr);
    if (r && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

bool WmPresent(xcb_connection_t* c, xcb_window_t root, const xcb_atom_t* a)
{
    const std::vector<uint32_t> check = Values(c, root, a[kWmCheck], XCB_ATOM_WINDOW);
    if (check.empty()) return false;
    // A window manager that died leaves its check window's id behind.
    const std::vector<uint32_t> self = Values(c, check[0], a[kWmCheck], XCB_ATOM_WINDOW);
    return !self.empty() && self[0] == check[0];
}

// Top-level windows, top-most first.
std::vector<xcb_window_t> Candidates(xcb_connection_t* c, xcb_window_t root, const xcb_atom_t* a)
{
    std::vector<xcb_window_t> out;
    if (WmPresent(c, root, a)) {
        std::vector<uint32_t> list = Values(c, root, a[kStacking], XCB_ATOM_WINDOW);
        if (list.empty()) list = Values(c, root, a[kClientList], XCB_ATOM_WINDOW);
        if (!list.empty()) return {list.rbegin(), list.rend()};
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int n = xcb_query_tree_children_length(tree);
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < n; ++i) cookies.push_back(xcb_get_window_attributes(c, children[i]));
    for (int i = n; i-- > 0;) {
        xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(c, cookies[size_t(i)], nullptr);
        if (r && r->map_state == XCB_MAP_STATE_VIEWABLE) out.push_back(children[i]);
        std::free(r);
    }
    std::free(tree);
    return out;
}

// A title as UTF-8: STRING is Latin-1; UTF8_STRING and Qt's own titles are UTF-8.
std::string Text(xcb_get_property_reply_t* r)
{
    if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return {};
    const std::string bytes(static_cast<const char*>(xcb_get_property_value(r)),
                            size_t(xcb_get_property_value_length(r)));
    if (r->type != XCB_ATOM_STRING) return bytes;
    std::string utf8;
    for (const unsigned char ch : bytes) {
        if (ch < 0x80) {
            utf8 += char(ch);
        } else {
            utf8 += char(0xC0 | (ch >> 6));
            utf8 += char(0x80 | (ch & 0x3F));
        }
    }
    return utf8;
}

// The first candidate whose title is exactly title; titles asked all at once.
xcb_window_t FindWindow(xcb_connection_t* c, xcb_window_t root, const xcb_atom_t* a, const std::string& title)
{
    const std::vector<xcb_window_t> windows = Candidates(c, root, a);
    std::vector<xcb_get_property_cookie_t> net, icccm;
    for (xcb_window_t w : windows) {
        net.push_back(xcb_get_property(c, 0, w, a[kNetWmName], a[kUtf8], 0, 1024));
        icccm.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
    }
    xcb_window_t found = 0;
    for (size_t i = 0; i < windows.size(); ++i) {
        xcb_get_property_reply_t* n = xcb_get_property_reply(c, net[i], nullptr);
        xcb_get_property_reply_t* w = xcb_get_property_reply(c, icccm[i], nullptr);
        const std::string t = n && n->type != XCB_ATOM_NONE ? Text(n) : Text(w);
        if (!found && t == title) found = windows[i];
        std::free(n);
        std::free(w);
    }
    return found;
}

xcb_client_message_event_t Message(xcb_window_t window, xcb_atom_t type, uint8_t format)
{
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = format;
    ev.window = window;
    ev.type = type;
    return ev;
}

bool WaitForAnswer(xcb_connection_t* c, xcb_atom_t done, uint32_t serial, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
            const bool answer = (e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && cm->type == done &&
                                cm->format == 32 && cm->data.data32[0] == serial;
            std::free(e);
            if (answer) return true;
        }
        if (xcb_connection_has_error(c)) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, int(left));
    }
}
} // namespace

int main(int argc, char** argv)
{
    std::string title, text;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
            title = argv[++i];
            continue;
        }
        if (!text.empty()) text += ' ';
        text += argv[i];
    }
    int screenNo = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNo);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNo && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return 1;
    const xcb_window_t root = it.data->root;

    xcb_intern_atom_cookie_t cookies[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    xcb_atom_t atoms[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookies[i], nullptr);
        atoms[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
    }

    const xcb_window_t target = FindWindow(c, root, atoms, title);
    if (!target) {
        xcb_disconnect(c);
        return 1;
    }
    // An unmapped window of its own: the answer is addressed to it.
    const xcb_window_t sender = xcb_generate_id(c);
    xcb_create_window(c, 0, sender, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    std::string bytes = text.substr(0, 4095);
    bytes.push_back('\0');
    const uint32_t serial = 1;
    xcb_client_message_event_t head = Message(target, atoms[kCopyData], 32);
    head.data.data32[0] = 1; // dwData
    head.data.data32[1] = sender;
    head.data.data32[2] = uint32_t(bytes.size());
    head.data.data32[3] = serial;
    xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&head));
    for (size_t at = 0; at < bytes.size(); at += 20) {
        xcb_client_message_event_t chunk = Message(target, atoms[kCopyDataData], 8);
        std::memcpy(chunk.data.data8, bytes.data() + at, std::min<size_t>(20, bytes.size() - at));
        xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&chunk));
    }
    xcb_flush(c);
    const bool answered = WaitForAnswer(c, atoms[kCopyDataDone], serial, 2000);
    xcb_disconnect(c);
    return answered ? 0 : 2;
}

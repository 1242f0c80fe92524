// Real pointer and keyboard events on KWin's Wayland session, through its
// fake-input protocol (the one remote-input tools use): KWin handles them as
// a device of its own seat, so its focus rules and Plasma's handlers run as
// for a user's mouse and keyboard. KWin grants the protocol to any client when
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
//   kwin-fake-input move X Y
//   kwin-fake-input click BUTTON [COUNT]    1 left, 2 middle, 3 right
//   kwin-fake-input key NAME...             Return, Escape, Tab, Down, a, ctrl+a ...
//   kwin-fake-input type TEXT               US keyboard layout
//   kwin-fake-input hold                    keeps a device until killed
// KWin's seat has a pointer only while some device has one: when the last
// goes, clients drop their pointer and a click from the next device comes
// before they take it again. A session keeps one device held for that.
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fakeInput;

static void onGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fakeInput = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}
static void onGlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

static struct wl_display* display;

// Each event reaches KWin before the next one is timed, so that the gaps
// between them are the ones a double-click or a typist makes.
static void send(unsigned milliseconds) {
    wl_display_roundtrip(display);
    struct timespec pause = {0, (long)milliseconds * 1000000L};
    nanosleep(&pause, NULL);
}

static const struct {
    const char* name;
    int code;
} namedKeys[] = {
    {"Return", KEY_ENTER},   {"Enter", KEY_ENTER},
    {"Escape", KEY_ESC},     {"Tab", KEY_TAB},
    {"Down", KEY_DOWN},      {"Up", KEY_UP},
    {"Left", KEY_LEFT},      {"Right", KEY_RIGHT},
    {"space", KEY_SPACE},    {"BackSpace", KEY_BACKSPACE},
    {"Delete", KEY_DELETE},  {"Home", KEY_HOME},
    {"End", KEY_END},        {"ctrl", KEY_LEFTCTRL},
    {"alt", KEY_LEFTALT},    {"shift", KEY_LEFTSHIFT},
    {"super", KEY_LEFTMETA}, {"F1", KEY_F1},
};

// The key that types C on a US layout; *shift tells whether Shift is held.
static int keyOfChar(char c, int* shift) {
    static const char* lower = "abcdefghijklmnopqrstuvwxyz";
    static const int letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                  KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                  KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    static const char* plain = "1234567890-=[];'`\\,./ ";
    static const char* shifted = "!@#$%^&*()_+{}:\"~|<>? ";
    static const int others[] = {
        KEY_1,         KEY_2,          KEY_3,         KEY_4,          KEY_5,     KEY_6,
        KEY_7,         KEY_8,          KEY_9,         KEY_0,          KEY_MINUS, KEY_EQUAL,
        KEY_LEFTBRACE, KEY_RIGHTBRACE, KEY_SEMICOLON, KEY_APOSTROPHE, KEY_GRAVE, KEY_BACKSLASH,
        KEY_COMMA,     KEY_DOT,        KEY_SLASH,     KEY_SPACE};
    const char* at;
    *shift = 0;
    if (c >= 'A' && c <= 'Z') {
        *shift = 1;
        c = (char)(c - 'A' + 'a');
    }
    if (c && (at = strchr(lower, c))) return letters[at - lower];
    if (c && (at = strchr(plain, c))) return others[at - plain];
    if (c && (at = strchr(shifted, c))) {
        *shift = 1;
        return others[at - shifted];
    }
    return -1;
}

static int keyOfName(const char* name) {
    for (size_t i = 0; i < sizeof namedKeys / sizeof *namedKeys; ++i)
        if (strcasecmp(namedKeys[i].name, name) == 0) return namedKeys[i].code;
    int shift;
    if (strlen(name) == 1) return keyOfChar(name[0], &shift);
    return -1;
}

static void key(int code, int pressed) {
    org_kde_kwin_fake_input_keyboard_key(fakeInput, (uint32_t)code, pressed ? 1 : 0);
    send(20);
}

// NAME or A+B+C: the keys pressed in order and released in reverse.
static int combination(const char* text) {
    int codes[8], n = 0;
    char copy[64];
    snprintf(copy, sizeof copy, "%s", text);
    for (char* part = strtok(copy, "+"); part && n < 8; part = strtok(NULL, "+")) {
        if ((codes[n] = keyOfName(part)) < 0) {
            fprintf(stderr, "kwin-fake-input: no key '%s'\n", part);
            return 1;
        }
        ++n;
    }
    for (int i = 0; i < n; ++i) key(codes[i], 1);
    for (int i = n - 1; i >= 0; --i) key(codes[i], 0);
    return 0;
}

static int buttonCode(int button) {
    switch (button) {
        case 1:
            return BTN_LEFT;
        case 2:
            return BTN_MIDDLE;
        case 3:
            return BTN_RIGHT;
        default:
            return -1;
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s move X Y | click BUTTON [COUNT] | key NAME... | type TEXT\n",
                argv[0]);
        return 2;
    }
    display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwin-fake-input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        fprintf(stderr, "kwin-fake-input: the compositor offers no fake input (version 4)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "vantrel-tests", "end-to-end tests");
    int status = 0;
    const char* command = argv[1];
    if (strcmp(command, "hold") == 0) {
        while (wl_display_dispatch(display) != -1) {
        }
        return 0;
    }
    if (strcmp(command, "move") == 0 && argc == 4) {
        org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int(atoi(argv[2])),
                                                        wl_fixed_from_int(atoi(argv[3])));
        send(0);
    } else if (strcmp(command, "click") == 0 && (argc == 3 || argc == 4)) {
        int code = buttonCode(atoi(argv[2]));
        int count = argc == 4 ? atoi(argv[3]) : 1;
        if (code < 0) {
            fprintf(stderr, "kwin-fake-input: no button %s\n", argv[2]);
            return 2;
        }
        for (int i = 0; i < count; ++i) {
            org_kde_kwin_fake_input_button(fakeInput, (uint32_t)code,
                                           WL_POINTER_BUTTON_STATE_PRESSED);
            send(30);
            org_kde_kwin_fake_input_button(fakeInput, (uint32_t)code,
                                           WL_POINTER_BUTTON_STATE_RELEASED);
            send(30);
        }
    } else if (strcmp(command, "key") == 0 && argc >= 3) {
        for (int i = 2; i < argc && status == 0; ++i) status = combination(argv[i]);
    } else if (strcmp(command, "type") == 0 && argc == 3) {
        for (const char* c = argv[2]; *c && status == 0; ++c) {
            int shift, code = keyOfChar(*c, &shift);
            if (code < 0) {
                fprintf(stderr, "kwin-fake-input: cannot type '%c'\n", *c);
                status = 1;
                break;
            }
            if (shift) key(KEY_LEFTSHIFT, 1);
            key(code, 1);
            key(code, 0);
            if (shift) key(KEY_LEFTSHIFT, 0);
        }
    } else {
        fprintf(stderr, "kwin-fake-input: bad command\n");
        status = 2;
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}

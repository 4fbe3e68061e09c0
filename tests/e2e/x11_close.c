/* Asks a window to close the way a window manager's close button does: a
 * WM_DELETE_WINDOW client message to every top-level window whose title
 * contains the given text.  Usage: x11_close TITLE_PART */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

/* Checks this window, then recurses through its whole subtree, so a client window nested inside a
   window manager's frame is found too. Returns how many windows were sent the request; a match
   does not stop the descent, so one application can count more than once. */
static int close_matching(Display *display, Window window, const char *title, Atom protocols, Atom delete_window) {
    int closed = 0;
    char *name = NULL;
    if (XFetchName(display, window, &name) && name != NULL) {
        if (strstr(name, title) != NULL) {
            XEvent event;
            memset(&event, 0, sizeof event);
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            /* Format 32 makes Xlib take the payload from data.l, whose elements are long even
               where long is 64 bits wide. */
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long)delete_window;
            event.xclient.data.l[1] = CurrentTime;
            /* With an empty event mask the server delivers the event to the client that created
               the window. */
            XSendEvent(display, window, False, NoEventMask, &event);
            /* Counts a request queued, not a window gone: the client decides how to respond. */
            closed = 1;
        }
        XFree(name);
    }
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) closed += close_matching(display, children[i], title, protocols, delete_window);
        if (children != NULL) XFree(children);
    }
    return closed;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: x11_close TITLE_PART\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "x11_close: no display\n");
        return 1;
    }
    /* False creates the atom if no client has interned it yet, rather than returning None. */
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    int closed = close_matching(display, DefaultRootWindow(display), argv[1], protocols, delete_window);
    XFlush(display);
    XCloseDisplay(display);
    /* Two matches give exit status 0; no match gives 1, the same as a missing display. */
    return closed > 0 ? 0 : 1;
}

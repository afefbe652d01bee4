# What a screen reader finds in a running Tarvel Monitor, read through pyatspi, the library
# screen readers use; used by scripts/accessible-tree and the screenshot scripts.
#
#   accessible-tree.py names|dump|press|focused PID [NAME…]
import sys, time
import pyatspi

def application(pid):
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    sys.exit("no accessible application for process %d" % pid)

def line(node):
    text = node.getRoleName()
    if node.name:
        text += ' "%s"' % node.name
    try:
        value = node.queryValue()
        text += " = %g" % value.currentValue
    except NotImplementedError:
        pass
    if node.description:
        text += "  (%s)" % node.description
    return text

def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)

def dump(node, depth=0):
    if depth and not showing(node):
        return
    print("  " * depth + line(node))
    for child in node:
        if child is not None:
            dump(child, depth + 1)

def find(node, name, role=None):
    if node.name == name and (role is None or node.getRoleName() == role) and (not node.parent or showing(node)):
        return node
    for child in node:
        if child is None:
            continue
        found = find(child, name, role)
        if found:
            return found
    return None

command, pid = sys.argv[1], int(sys.argv[2])
app = application(pid)
windows = [w for w in app if w is not None and w.getState().contains(pyatspi.STATE_VISIBLE)]
if command == "names":
    for window in windows:
        print(window.name)
elif command == "dump":
    # Every open window but those named after the process id (ones already printed).
    for window in windows:
        if window.name not in sys.argv[3:]:
            dump(window)
elif command == "focused":
    # The focused node and the names of what holds it, innermost first.
    def focused(node):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
        for child in node:
            if child is not None and showing(child):
                found = focused(child)
                if found:
                    return found
        return None
    for window in windows:
        node = focused(window)
        if node:
            chain = []
            while node is not None and node.getRoleName() != "application":
                chain.append(line(node))
                node = node.parent
            print(" < ".join(chain))
            break
elif command == "press":
    for _ in range(50):
        target = find(app, sys.argv[3], "push button")
        if target:
            action = target.queryAction()
            for i in range(action.nActions):
                if action.getName(i) in ("press", "Press", "click"):
                    action.doAction(i)
                    sys.exit(0)
        time.sleep(0.2)
    sys.exit("no button named %s" % sys.argv[3])

// The global API object the Tarvuno shell gives every page of its windows, `window.__HOST__`,
// as this build offers it. docs/page-api.md describes each member, its events and the texts a
// page can be refused with.
//
// Copy this file into a page project, or reference it (`/// <reference path="..." />`, or list
// it in tsconfig.json's `include`). It declares no module: the names below are global, and the
// `TarvunoHost` namespace holds types only, so it exists in no page at run time.
//
// Every call that reaches the host answers with a promise. A refused call rejects with the
// host's text alone, a string (`TarvunoHost.Refusal`), never with an `Error`; the checks a page
// helper makes before it sends anything throw an `Error`.

declare namespace TarvunoHost {
  /** What a call the host refuses rejects with: the refusal text, e.g. "missing field `message`". */
  type Refusal = string;

  // ---------------------------------------------------------------------------------------------
  // app

  interface AppApi {
    /** The product name, "Tarvuno". */
    getName(): Promise<string>;
    /** The shell's version, "1.0.1". */
    getVersion(): Promise<string>;
    /** The version of the bridge host, major.minor.patch. */
    getHostVersion(): Promise<string>;
    /** Refused in this build: "'app > show' not in the allowlist (…)". */
    show(): Promise<never>;
    /** Refused in this build: "'app > hide' not in the allowlist (…)". */
    hide(): Promise<never>;
  }

  // ---------------------------------------------------------------------------------------------
  // dialog

  type DialogType = 'info' | 'warning' | 'error';

  interface DialogOptions {
    /** The dialog's title; the product name when absent. */
    title?: string;
    /** The dialog's kind; an information dialog when absent. */
    type?: DialogType;
  }

  interface AskOptions extends DialogOptions {
    /** Label of the first button, which answers true; "Yes" when absent. */
    okLabel?: string;
    /** Label of the second button, which answers false; "No" when absent. */
    cancelLabel?: string;
  }

  interface MessageOptions extends DialogOptions {
    okLabel?: string;
  }

  interface DialogApi {
    /**
     * Asks the user in a dialog modal to the calling window. Resolves true for the first button,
     * false for the second, Esc or the close box. A string in place of the options is the title.
     */
    ask(message: string, options?: string | AskOptions): Promise<boolean>;
    /** Refused in this build: "'dialog > confirm' not in the allowlist (…)". */
    confirm(message: string, options?: string | AskOptions): Promise<never>;
    /** Refused in this build: "'dialog > message' not in the allowlist (…)". */
    message(message: string, options?: string | MessageOptions): Promise<never>;
    /** Refused in this build: "'dialog > open' not in the allowlist (…)". The options are frozen. */
    open(options?: Record<string, unknown>): Promise<never>;
    /** Refused in this build: "'dialog > save' not in the allowlist (…)". The options are frozen. */
    save(options?: Record<string, unknown>): Promise<never>;
  }

  // ---------------------------------------------------------------------------------------------
  // event

  /** An event as a listener receives it. */
  interface Event<T> {
    /** The event's name. */
    event: string;
    /** The window it came from, or null when the host or `emit` sent it to every window. */
    windowLabel: string | null;
    payload: T;
    /** The id of the listener being called (-1 for the local events of a window handle). */
    id: number;
  }

  type EventCallback<T> = (event: Event<T>) => void;

  /** Stops a listener; resolves once the host has forgotten it. */
  type UnlistenFn = () => Promise<void>;

  interface PhysicalSizePayload {
    width: number;
    height: number;
  }

  interface PhysicalPositionPayload {
    x: number;
    y: number;
  }

  type UpdateStatus = 'PENDING' | 'DOWNLOADED' | 'DONE' | 'UPTODATE' | 'ERROR';

  interface UpdateStatusPayload {
    status: UpdateStatus;
    /** The update error's text for "ERROR", else null. */
    error: string | null;
  }

  interface UpdateManifest {
    version: string;
    date: string | null;
    body: string;
  }

  interface DownloadProgressPayload {
    /** Bytes of this chunk. */
    chunkLength: number;
    /** The package's announced size, or null when the server announced none. */
    contentLength: number | null;
  }

  interface SingleInstancePayload {
    /** The second launch's arguments, its executable path first. */
    args: string[];
    /** The second launch's working directory. */
    cwd: string;
  }

  /** The payloads of the events the host sends, and of the local events of window handles. */
  interface EventPayloads {
    'host://resize': PhysicalSizePayload;
    'host://move': PhysicalPositionPayload;
    'host://close-requested': null;
    'host://window-created': { label: string };
    'host://destroyed': null;
    'host://focus': null;
    'host://blur': null;
    'host://scale-change': { scaleFactor: number; size: PhysicalSizePayload };
    'host://theme-changed': 'light' | 'dark';
    'host://file-drop': string[];
    'host://file-drop-hover': string[];
    'host://file-drop-cancelled': null;
    'host://update-status': UpdateStatusPayload;
    'host://update-download-progress': DownloadProgressPayload;
    'host://update-available': UpdateManifest;
    'single-instance': SingleInstancePayload;
    /** Local to a window handle: its window was created. */
    'host://created': undefined;
    /** Local to a window handle: creating its window was refused with this text. */
    'host://error': Refusal;
  }

  /** The payload of event `E`: as the host sends it for the names above, else `T`. */
  type PayloadOf<E extends string, T> = E extends keyof EventPayloads ? EventPayloads[E] : T;

  interface HostEventNames {
    readonly WINDOW_RESIZED: 'host://resize';
    readonly WINDOW_MOVED: 'host://move';
    readonly WINDOW_CLOSE_REQUESTED: 'host://close-requested';
    readonly WINDOW_CREATED: 'host://window-created';
    readonly WINDOW_DESTROYED: 'host://destroyed';
    readonly WINDOW_FOCUS: 'host://focus';
    readonly WINDOW_BLUR: 'host://blur';
    readonly WINDOW_SCALE_FACTOR_CHANGED: 'host://scale-change';
    readonly WINDOW_THEME_CHANGED: 'host://theme-changed';
    readonly WINDOW_FILE_DROP: 'host://file-drop';
    readonly WINDOW_FILE_DROP_HOVER: 'host://file-drop-hover';
    readonly WINDOW_FILE_DROP_CANCELLED: 'host://file-drop-cancelled';
    readonly MENU: 'host://menu';
    readonly CHECK_UPDATE: 'host://update';
    readonly UPDATE_AVAILABLE: 'host://update-available';
    readonly INSTALL_UPDATE: 'host://update-install';
    readonly STATUS_UPDATE: 'host://update-status';
    readonly DOWNLOAD_PROGRESS: 'host://update-download-progress';
  }

  interface EventApi {
    /**
     * Listens to `event` from every window. The payload is typed for the host's own events;
     * name the payload type of other events: `listen<Rental>('rental-ended', …)`.
     */
    listen<T = unknown, E extends string = string>(event: E, handler: EventCallback<PayloadOf<E, T>>): Promise<UnlistenFn>;
    /** As `listen`, for the first event only. */
    once<T = unknown, E extends string = string>(event: E, handler: EventCallback<PayloadOf<E, T>>): Promise<UnlistenFn>;
    /** Sends `event` to every window, and to the host's own listeners (`host://update`). */
    emit(event: string, payload?: unknown): Promise<void>;
    readonly HostEvent: HostEventNames;
  }

  // ---------------------------------------------------------------------------------------------
  // notification

  type NotificationPermission = 'granted' | 'denied' | 'default';

  interface NotificationOptions {
    title: string;
    body?: string | null;
    /** Accepted and kept; the desktop shows the application's icon. */
    icon?: string | null;
    /** "default" (any letter case) for the desktop's sound, a sound name, or silent when absent. */
    sound?: string | null;
  }

  interface NotificationApi {
    /** Always true in this build. */
    isPermissionGranted(): Promise<boolean>;
    /** Always "granted" in this build. */
    requestPermission(): Promise<NotificationPermission>;
    /** Shows a desktop notification; nothing about its outcome comes back. */
    sendNotification(options: string | NotificationOptions): void;
  }

  // ---------------------------------------------------------------------------------------------
  // shell

  type Listener = (...args: never[]) => void;

  interface EventEmitter<Events extends Record<string, Listener> = Record<string, (...args: unknown[]) => void>> {
    /** The emitter's own table of listeners by event name: read it, change it through the methods. */
    readonly eventListeners: { readonly [N in keyof Events]?: readonly Events[N][] };
    addListener<N extends keyof Events & string>(eventName: N, listener: Events[N]): this;
    removeListener<N extends keyof Events & string>(eventName: N, listener: Events[N]): this;
    on<N extends keyof Events & string>(eventName: N, listener: Events[N]): this;
    once<N extends keyof Events & string>(eventName: N, listener: Events[N]): this;
    off<N extends keyof Events & string>(eventName: N, listener: Events[N]): this;
    /** Without a name, every listener of every event. */
    removeAllListeners(eventName?: keyof Events & string): this;
    /** Calls the event's listeners in the order they were added; false when it has none. */
    emit<N extends keyof Events & string>(eventName: N, ...args: Parameters<Events[N]>): boolean;
    listenerCount(eventName: keyof Events & string): number;
  }

  interface EventEmitterConstructor {
    new <Events extends Record<string, Listener> = Record<string, (...args: unknown[]) => void>>(): EventEmitter<Events>;
    readonly prototype: EventEmitter;
  }

  interface SpawnOptions {
    /** Only sidecars run in this build: `Command.sidecar` sets this. */
    sidecar?: boolean;
    /** The child's working directory; the shell's own when absent. */
    cwd?: string | null;
    /** Variables added to the inherited environment; null starts the child with none. */
    env?: Record<string, string> | null;
    /** A WHATWG Encoding Standard label for the child's output; UTF-8 when absent. */
    encoding?: string | null;
  }

  interface TerminatedPayload {
    code: number | null;
    signal: number | null;
  }

  interface ChildProcess {
    code: number | null;
    signal: number | null;
    stdout: string;
    stderr: string;
  }

  type CommandEvents = {
    /** The child ended. */
    close: (data: TerminatedPayload) => void;
    /** The process runner reported an error. */
    error: (error: string) => void;
  };

  type OutputEvents = {
    /** One line of output with its line break (a last line without one comes as it is). */
    data: (line: string) => void;
  };

  interface Command extends EventEmitter<CommandEvents> {
    readonly stdout: EventEmitter<OutputEvents>;
    readonly stderr: EventEmitter<OutputEvents>;
    readonly program: string;
    readonly args: readonly string[];
    readonly options: SpawnOptions;
    /** Starts the program; its output arrives on `stdout` and `stderr`, its end as "close". */
    spawn(): Promise<Child>;
    /** Runs the program to its end and resolves with everything it wrote. */
    execute(): Promise<ChildProcess>;
  }

  interface CommandConstructor {
    /** A command of a program on the system; refused in this build ("'shell > execute' …"). */
    new (program: string, args?: string | readonly string[], options?: SpawnOptions): Command;
    /** A command of a program shipped beside the shell ("bin/tarvuno"); sets `options.sidecar`. */
    sidecar(program: string, args?: string | readonly string[], options?: SpawnOptions): Command;
    readonly prototype: Command;
  }

  interface Child {
    readonly pid: number;
    /** Writes to the child's standard input: a string as UTF-8, anything else as its bytes. */
    write(data: string | Iterable<number> | ArrayLike<number>): Promise<void>;
    kill(): Promise<void>;
  }

  interface ChildConstructor {
    new (pid: number): Child;
    readonly prototype: Child;
  }

  /** The programs `shell.open` can name. */
  type OpenWith =
    | 'open' | 'start' | 'xdg-open' | 'gio' | 'gnome-open' | 'kde-open' | 'wslview'
    | 'firefox' | 'chrome' | 'google chrome' | 'chromium' | 'safari';

  interface ShellApi {
    readonly Command: CommandConstructor;
    readonly Child: ChildConstructor;
    readonly EventEmitter: EventEmitterConstructor;
    /** Opens a mailto:, tel:, http: or https: address with the desktop's handler, or with `openWith`. */
    open(path: string, openWith?: OpenWith): Promise<void>;
  }

  // ---------------------------------------------------------------------------------------------
  // window

  interface LogicalSize {
    readonly type: 'Logical';
    width: number;
    height: number;
  }

  interface PhysicalSize {
    readonly type: 'Physical';
    width: number;
    height: number;
    toLogical(scaleFactor: number): LogicalSize;
  }

  interface LogicalPosition {
    readonly type: 'Logical';
    x: number;
    y: number;
  }

  interface PhysicalPosition {
    readonly type: 'Physical';
    x: number;
    y: number;
    toLogical(scaleFactor: number): LogicalPosition;
  }

  interface LogicalSizeConstructor {
    new (width: number, height: number): LogicalSize;
    readonly prototype: LogicalSize;
  }

  interface PhysicalSizeConstructor {
    new (width: number, height: number): PhysicalSize;
    readonly prototype: PhysicalSize;
  }

  interface LogicalPositionConstructor {
    new (x: number, y: number): LogicalPosition;
    readonly prototype: LogicalPosition;
  }

  interface PhysicalPositionConstructor {
    new (x: number, y: number): PhysicalPosition;
    readonly prototype: PhysicalPosition;
  }

  interface UserAttentionTypes {
    readonly Critical: 1;
    readonly Informational: 2;
  }

  type UserAttentionType = UserAttentionTypes[keyof UserAttentionTypes];

  interface Monitor {
    name: string | null;
    scaleFactor: number;
    position: PhysicalPosition;
    size: PhysicalSize;
  }

  type Theme = 'light' | 'dark';

  type CursorIcon =
    | 'default' | 'crosshair' | 'hand' | 'arrow' | 'move' | 'text' | 'wait' | 'help' | 'progress'
    | 'notallowed' | 'contextmenu' | 'cell' | 'verticaltext' | 'alias' | 'copy' | 'nodrop' | 'grab'
    | 'grabbing' | 'allscroll' | 'zoomin' | 'zoomout' | 'eresize' | 'nresize' | 'neresize'
    | 'nwresize' | 'sresize' | 'seresize' | 'swresize' | 'wresize' | 'ewresize' | 'nsresize'
    | 'neswresize' | 'nwseresize' | 'colresize' | 'rowresize';

  /** The only icon form the host takes: four bytes a pixel, row by row. */
  interface RgbaIcon {
    rgba: ArrayLike<number> | Iterable<number>;
    width: number;
    height: number;
  }

  /** What `new WebviewWindow` takes. Sizes and positions are logical pixels. */
  interface WindowOptions {
    /** The page: a path on the shell's pages ("index.html" when absent) or an absolute URL. */
    url?: string;
    userAgent?: string;
    fileDropEnabled?: boolean;
    center?: boolean;
    x?: number;
    y?: number;
    width?: number;
    height?: number;
    minWidth?: number;
    minHeight?: number;
    maxWidth?: number;
    maxHeight?: number;
    resizable?: boolean;
    maximizable?: boolean;
    minimizable?: boolean;
    closable?: boolean;
    /** "Untitled window" when absent. */
    title?: string;
    fullscreen?: boolean;
    focus?: boolean;
    transparent?: boolean;
    maximized?: boolean;
    visible?: boolean;
    decorations?: boolean;
    alwaysOnTop?: boolean;
    contentProtected?: boolean;
    skipTaskbar?: boolean;
    theme?: Theme;
    titleBarStyle?: string;
    hiddenTitle?: boolean;
    acceptFirstMouse?: boolean;
    tabbingIdentifier?: string;
    additionalBrowserArgs?: string;
    /** A handle on a window that exists: nothing is sent. */
    skip?: boolean;
  }

  interface CloseRequestedEvent {
    readonly event: string;
    readonly windowLabel: string | null;
    readonly id: number;
    /** Keeps the window open. */
    preventDefault(): void;
    isPreventDefault(): boolean;
  }

  interface CloseRequestedEventConstructor {
    new (event: Event<null>): CloseRequestedEvent;
    readonly prototype: CloseRequestedEvent;
  }

  interface WebviewWindowHandle {
    readonly label: string;
    /** The handle's own table of listeners of its local events ("host://created", "host://error"). */
    readonly listeners: { readonly [event: string]: readonly EventCallback<unknown>[] };
    /** Listens to `event` from this handle's window. */
    listen<T = unknown, E extends string = string>(event: E, handler: EventCallback<PayloadOf<E, T>>): Promise<() => void | Promise<void>>;
    once<T = unknown, E extends string = string>(event: E, handler: EventCallback<PayloadOf<E, T>>): Promise<() => void | Promise<void>>;
    /** Sends `event` to this handle's window only. */
    emit(event: string, payload?: unknown): Promise<void>;
  }

  interface WebviewWindowHandleConstructor {
    new (label: string): WebviewWindowHandle;
    readonly prototype: WebviewWindowHandle;
  }

  interface WindowManager extends WebviewWindowHandle {
    scaleFactor(): Promise<number>;
    innerPosition(): Promise<PhysicalPosition>;
    outerPosition(): Promise<PhysicalPosition>;
    innerSize(): Promise<PhysicalSize>;
    outerSize(): Promise<PhysicalSize>;
    isFullscreen(): Promise<boolean>;
    isMinimized(): Promise<boolean>;
    isMaximized(): Promise<boolean>;
    isFocused(): Promise<boolean>;
    isDecorated(): Promise<boolean>;
    isResizable(): Promise<boolean>;
    isMaximizable(): Promise<boolean>;
    isMinimizable(): Promise<boolean>;
    isClosable(): Promise<boolean>;
    isVisible(): Promise<boolean>;
    title(): Promise<string>;
    theme(): Promise<Theme>;
    center(): Promise<void>;
    /** Without a type, cancels a pending request. */
    requestUserAttention(requestType?: UserAttentionType | null): Promise<void>;
    setResizable(resizable: boolean): Promise<void>;
    setMaximizable(maximizable: boolean): Promise<void>;
    setMinimizable(minimizable: boolean): Promise<void>;
    setClosable(closable: boolean): Promise<void>;
    setTitle(title: string): Promise<void>;
    maximize(): Promise<void>;
    unmaximize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    minimize(): Promise<void>;
    unminimize(): Promise<void>;
    show(): Promise<void>;
    hide(): Promise<void>;
    /** Asks to close, as the close box does: close-request listeners and the exit question apply. */
    close(): Promise<void>;
    setDecorations(decorations: boolean): Promise<void>;
    setAlwaysOnTop(alwaysOnTop: boolean): Promise<void>;
    setContentProtected(protect: boolean): Promise<void>;
    setFullscreen(fullscreen: boolean): Promise<void>;
    setSkipTaskbar(skip: boolean): Promise<void>;
    setFocus(): Promise<void>;
    setSize(size: LogicalSize | PhysicalSize): Promise<void>;
    /** Null removes the limit. */
    setMinSize(size: LogicalSize | PhysicalSize | null | undefined): Promise<void>;
    /** Null removes the limit. */
    setMaxSize(size: LogicalSize | PhysicalSize | null | undefined): Promise<void>;
    setPosition(position: LogicalPosition | PhysicalPosition): Promise<void>;
    setIcon(icon: RgbaIcon): Promise<void>;
    setCursorGrab(grab: boolean): Promise<void>;
    setCursorVisible(visible: boolean): Promise<void>;
    setCursorIcon(icon: CursorIcon): Promise<void>;
    setCursorPosition(position: LogicalPosition | PhysicalPosition): Promise<void>;
    setIgnoreCursorEvents(ignore: boolean): Promise<void>;
    startDragging(): Promise<void>;
    print(): Promise<void>;
    /**
     * Calls `handler` when the window is asked to close, then closes it unless the handler
     * called `preventDefault`. Resolves to a function that stops this.
     */
    onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<() => Promise<void>>;
  }

  interface WindowManagerConstructor {
    new (label: string): WindowManager;
    readonly prototype: WindowManager;
  }

  interface WebviewWindow extends WindowManager {}

  interface WebviewWindowConstructor {
    /** Creates the window `label` (unless `options.skip`); "host://created" or "host://error" tell how it went. */
    new (label: string, options?: WindowOptions): WebviewWindow;
    /** A handle on the open window `label`, or null. */
    getByLabel(label: string): WebviewWindow | null;
    /** The first open window that has the focus, or null. */
    getFocusedWindow(): Promise<WebviewWindow | null>;
    readonly prototype: WebviewWindow;
  }

  interface WindowApi {
    readonly WebviewWindow: WebviewWindowConstructor;
    readonly WebviewWindowHandle: WebviewWindowHandleConstructor;
    readonly WindowManager: WindowManagerConstructor;
    readonly CloseRequestedEvent: CloseRequestedEventConstructor;
    readonly LogicalSize: LogicalSizeConstructor;
    readonly PhysicalSize: PhysicalSizeConstructor;
    readonly LogicalPosition: LogicalPositionConstructor;
    readonly PhysicalPosition: PhysicalPositionConstructor;
    readonly UserAttentionType: UserAttentionTypes;
    /** The window this page is in. */
    readonly appWindow: WebviewWindow;
    getCurrent(): WebviewWindow;
    getAll(): WebviewWindow[];
    currentMonitor(): Promise<Monitor | null>;
    primaryMonitor(): Promise<Monitor | null>;
    availableMonitors(): Promise<Monitor[]>;
  }

  // ---------------------------------------------------------------------------------------------
  // updater

  type UpdateResult = { shouldUpdate: false } | { shouldUpdate: true; manifest: UpdateManifest };

  interface UpdaterApi {
    /**
     * Starts an update check. Resolves when the host reports it up to date, rejects with the
     * error of an "ERROR" status. A newer version is offered by the host's own question.
     */
    checkUpdate(): Promise<UpdateResult>;
    /** Asks the host to install an announced update. */
    installUpdate(): Promise<void>;
    /** Follows every "host://update-status" event. */
    onUpdaterEvent(handler: (status: UpdateStatusPayload) => void): Promise<UnlistenFn>;
  }

  // ---------------------------------------------------------------------------------------------
  // host, invoke

  /** The arguments of a bridge call: a module message has `__hostModule` and `message`. */
  interface InvokeArgs {
    [field: string]: unknown;
  }

  type Invoke = <T = unknown>(cmd: string | InvokeArgs, args?: InvokeArgs) => Promise<T>;

  interface HostBridgeApi {
    readonly invoke: Invoke;
    /** Registers `callback` as a page callback the host can call; resolves nothing, returns its id. */
    transformCallback<T = unknown>(callback?: (value: T) => unknown, once?: boolean): number;
    convertFileSrc(filePath: string, protocol?: string): string;
  }

  // ---------------------------------------------------------------------------------------------
  // The namespaces of modules this host does not offer: every call is refused with
  // "The `<Module>` module is not enabled. You must enable one of its APIs in the allowlist."

  interface CliApi {
    getMatches(): Promise<never>;
  }

  interface ClipboardApi {
    writeText(text: string): Promise<never>;
    readText(): Promise<never>;
  }

  interface FsApi {
    readTextFile(path: string, options?: Record<string, unknown>): Promise<never>;
    readBinaryFile(path: string, options?: Record<string, unknown>): Promise<never>;
    writeTextFile(path: string, contents: string, options?: Record<string, unknown>): Promise<never>;
    writeBinaryFile(path: string, contents: ArrayLike<number>, options?: Record<string, unknown>): Promise<never>;
    readDir(dir: string, options?: Record<string, unknown>): Promise<never>;
    createDir(dir: string, options?: Record<string, unknown>): Promise<never>;
    removeDir(dir: string, options?: Record<string, unknown>): Promise<never>;
    copyFile(source: string, destination: string, options?: Record<string, unknown>): Promise<never>;
    removeFile(file: string, options?: Record<string, unknown>): Promise<never>;
    renameFile(oldPath: string, newPath: string, options?: Record<string, unknown>): Promise<never>;
    exists(path: string, options?: Record<string, unknown>): Promise<never>;
  }

  interface GlobalShortcutApi {
    register(shortcut: string): Promise<never>;
    registerAll(shortcuts: string[]): Promise<never>;
    isRegistered(shortcut: string): Promise<never>;
    unregister(shortcut: string): Promise<never>;
    unregisterAll(): Promise<never>;
  }

  interface HttpApi {
    getClient(options?: Record<string, unknown>): Promise<never>;
    fetch(url: string, options?: Record<string, unknown>): Promise<never>;
  }

  interface OsApi {
    platform(): Promise<never>;
    version(): Promise<never>;
    type(): Promise<never>;
    arch(): Promise<never>;
    tempdir(): Promise<never>;
    locale(): Promise<never>;
  }

  interface PathApi {
    resolvePath(path: string, directory?: number): Promise<never>;
    resolve(...paths: string[]): Promise<never>;
    normalize(path: string): Promise<never>;
    join(...paths: string[]): Promise<never>;
    dirname(path: string): Promise<never>;
    extname(path: string): Promise<never>;
    basename(path: string, ext?: string): Promise<never>;
    isAbsolute(path: string): Promise<never>;
  }

  interface ProcessApi {
    exit(exitCode?: number): Promise<never>;
    relaunch(): Promise<never>;
  }

  // ---------------------------------------------------------------------------------------------

  interface Api {
    readonly app: AppApi;
    readonly dialog: DialogApi;
    readonly event: EventApi;
    readonly notification: NotificationApi;
    readonly shell: ShellApi;
    readonly window: WindowApi;
    readonly updater: UpdaterApi;
    readonly host: HostBridgeApi;
    readonly invoke: Invoke;
    /** As `host.transformCallback`. */
    transformCallback<T = unknown>(callback?: (value: T) => unknown, once?: boolean): number;
    /** As `host.convertFileSrc`. */
    convertFileSrc(filePath: string, protocol?: string): string;
    readonly cli: CliApi;
    readonly clipboard: ClipboardApi;
    readonly fs: FsApi;
    readonly globalShortcut: GlobalShortcutApi;
    readonly http: HttpApi;
    readonly os: OsApi;
    readonly path: PathApi;
    readonly process: ProcessApi;
  }
}

/** The shell's API, also reachable as `window.__HOST__`. */
declare var __HOST__: TarvunoHost.Api;

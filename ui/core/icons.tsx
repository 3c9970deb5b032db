import type { JSX } from "solid-js";

export interface IconProps {
  class?: string;
}

/** One line icon: 24×24 view box, 1em square, stroked in the text colour, hidden from assistive tech. */
function lineIcon(shape: () => JSX.Element) {
  return (props: IconProps & { filled?: boolean }) => (
    <svg
      class={props.class}
      viewBox="0 0 24 24"
      width="1em"
      height="1em"
      fill={props.filled ? "currentColor" : "none"}
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {shape()}
    </svg>
  );
}

export const ChatIcon = lineIcon(() => (
  <path d="M21 12a8 8 0 0 1-11.6 7.1L4 20l1-4.4A8 8 0 1 1 21 12z" />
));

export const AgentIcon = lineIcon(() => (
  <>
    <rect x="5" y="8" width="14" height="11" rx="3" />
    <path d="M12 4v4M9 13h.01M15 13h.01M2 13v2M22 13v2" />
  </>
));

export const FolderIcon = lineIcon(() => (
  <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
));

export const CheckSquareIcon = lineIcon(() => (
  <>
    <rect x="3" y="3" width="18" height="18" rx="3" />
    <path d="M8 12l3 3 5-6" />
  </>
));

export const CheckIcon = lineIcon(() => <path d="M5 12l5 5L20 7" />);

export const NoteIcon = lineIcon(() => (
  <>
    <path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z" />
    <path d="M14 3v6h6M8 13h8M8 17h5" />
  </>
));

export const SettingsIcon = lineIcon(() => (
  <>
    <circle cx="12" cy="12" r="3" />
    <path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z" />
  </>
));

export const CalendarIcon = lineIcon(() => (
  <>
    <rect x="3" y="5" width="18" height="16" rx="2" />
    <path d="M16 3v4M8 3v4M3 10h18" />
  </>
));

export const ClockIcon = lineIcon(() => (
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7v5l3 2" />
  </>
));

/** Pass `filled` to show the pinned state. */
export const PinIcon = lineIcon(() => (
  <path d="M9 4h6l-1 6 4 4H6l4-4zM12 14v7" />
));

export const PencilIcon = lineIcon(() => (
  <path d="M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4" />
));

export const TrashIcon = lineIcon(() => (
  <path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3" />
));

export const CloseIcon = lineIcon(() => <path d="M6 6l12 12M18 6L6 18" />);

export const PlusIcon = lineIcon(() => <path d="M12 5v14M5 12h14" />);

export const SearchIcon = lineIcon(() => (
  <>
    <circle cx="11" cy="11" r="7" />
    <path d="M20 20l-3.5-3.5" />
  </>
));

export const MenuIcon = lineIcon(() => <path d="M4 6h16M4 12h16M4 18h16" />);

export const MoreIcon = lineIcon(() => <path d="M5 12h.01M12 12h.01M19 12h.01" />);

export const ArrowLeftIcon = lineIcon(() => <path d="M19 12H5M11 6l-6 6 6 6" />);
export const ArrowRightIcon = lineIcon(() => <path d="M5 12h14M13 6l6 6-6 6" />);
export const ArrowUpIcon = lineIcon(() => <path d="M12 19V5M6 11l6-6 6 6" />);
export const ArrowDownIcon = lineIcon(() => <path d="M12 5v14M6 13l6 6 6-6" />);
export const ChevronDownIcon = lineIcon(() => <path d="M6 9l6 6 6-6" />);
export const ChevronRightIcon = lineIcon(() => <path d="M9 6l6 6-6 6" />);

export const SendIcon = lineIcon(() => <path d="M4 12l16-8-6 16-2-6z" />);

export const CopyIcon = lineIcon(() => (
  <>
    <rect x="9" y="9" width="11" height="11" rx="2" />
    <path d="M5 15V6a2 2 0 0 1 2-2h8" />
  </>
));

export const ExternalLinkIcon = lineIcon(() => (
  <path d="M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5" />
));

export const RefreshIcon = lineIcon(() => (
  <path d="M20 11a8 8 0 0 0-14.7-4.4L4 8M4 4v4h4M4 13a8 8 0 0 0 14.7 4.4L20 16M20 20v-4h-4" />
));

export const FileIcon = lineIcon(() => (
  <>
    <path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z" />
    <path d="M14 3v6h6" />
  </>
));

export const PaperclipIcon = lineIcon(() => (
  <path d="M21 11l-8.5 8.5a5 5 0 0 1-7-7L14 4a3.5 3.5 0 0 1 5 5l-8.5 8.5a2 2 0 0 1-3-3L15 7" />
));

export const PlayIcon = lineIcon(() => <path d="M7 4l13 8-13 8z" />);
export const StopIcon = lineIcon(() => <rect x="6" y="6" width="12" height="12" rx="1" />);

export const TerminalIcon = lineIcon(() => (
  <>
    <rect x="3" y="4" width="18" height="16" rx="2" />
    <path d="M7 9l3 3-3 3M13 15h4" />
  </>
));

export const ColumnsIcon = lineIcon(() => (
  <>
    <rect x="3" y="4" width="18" height="16" rx="2" />
    <path d="M9 4v16M15 4v16" />
  </>
));

export const BookIcon = lineIcon(() => (
  <path d="M4 5a2 2 0 0 1 2-2h14v16H6a2 2 0 0 0-2 2zM4 21V5M8 7h8" />
));

export const SparkIcon = lineIcon(() => (
  <path d="M12 3l2 6 6 2-6 2-2 6-2-6-6-2 6-2z" />
));

export const KeyIcon = lineIcon(() => (
  <>
    <circle cx="8" cy="15" r="4" />
    <path d="M11 12l9-9M17 6l3 3M15 8l2 2" />
  </>
));

export const CpuIcon = lineIcon(() => (
  <>
    <rect x="6" y="6" width="12" height="12" rx="2" />
    <path d="M10 10h4v4h-4zM9 2v4M15 2v4M9 18v4M15 18v4M2 9h4M2 15h4M18 9h4M18 15h4" />
  </>
));

export const GlobeIcon = lineIcon(() => (
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M3 12h18M12 3a14 14 0 0 1 0 18M12 3a14 14 0 0 0 0 18" />
  </>
));

export const PlugIcon = lineIcon(() => <path d="M9 2v6M15 2v6M6 8h12v4a6 6 0 0 1-12 0zM12 18v4" />);

export const PaletteIcon = lineIcon(() => (
  <>
    <path d="M12 3a9 9 0 1 0 0 18c1.1 0 2-.9 2-2 0-.5-.2-1-.5-1.3-.3-.4-.5-.8-.5-1.2 0-1.1.9-2 2-2h2.5A4.5 4.5 0 0 0 22 10c0-3.9-4.5-7-10-7z" />
    <path d="M7.5 11h.01M10 7h.01M15 7h.01" />
  </>
));

export const KeyboardIcon = lineIcon(() => (
  <>
    <rect x="2" y="6" width="20" height="12" rx="2" />
    <path d="M6 10h.01M10 10h.01M14 10h.01M18 10h.01M7 14h10" />
  </>
));

export const ArchiveIcon = lineIcon(() => (
  <>
    <rect x="3" y="4" width="18" height="5" rx="1" />
    <path d="M5 9v10a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V9M10 13h4" />
  </>
));

export const InfoIcon = lineIcon(() => (
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 11v5M12 8h.01" />
  </>
));

// The page's line icons: one 20 x 20 frame, stroked by the shared `icon` style.
import type { SVGProps } from "react";

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, "ref"> {
  size?: number;
}

export function Icon({ size = 16, children, ...rest }: IconProps) {
  return (
    <svg className="icon" viewBox="0 0 20 20" width={size} height={size} aria-hidden="true" {...rest}>
      {children}
    </svg>
  );
}

export const CloseIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M5 5l10 10M15 5L5 15" />
  </Icon>
);

export const PlusIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M10 4v12M4 10h12" />
  </Icon>
);

export const TrashIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M4.5 6h11M8 6V4.5h4V6M6 6l.6 9.5h6.8L14 6" />
    <path d="M8.3 8.5l.2 5M11.7 8.5l-.2 5" />
  </Icon>
);

export const UploadIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M10 13V4M6.5 7.5L10 4l3.5 3.5" />
    <path d="M4.5 14.5v1a1 1 0 001 1h9a1 1 0 001-1v-1" />
  </Icon>
);

export const SunIcon = (props: IconProps) => (
  <Icon {...props}>
    <circle cx="10" cy="10" r="2.6" />
    <path d="M10 3.4v1.8M10 14.8v1.8M16.6 10h-1.8M5.2 10H3.4M14.7 5.3l-1.3 1.3M6.6 13.4l-1.3 1.3M14.7 14.7l-1.3-1.3M6.6 6.6L5.3 5.3" />
  </Icon>
);

export const BellIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M6 8a4 4 0 018 0c0 3.2 1 4.4 1.6 5H4.4C5 12.4 6 11.2 6 8z" />
    <path d="M8.4 15.5a1.8 1.8 0 003.2 0" />
  </Icon>
);

export const OpenArrowIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M6.5 13.5l7-7M8 6h5.5v5.5" />
  </Icon>
);

export const StopwatchIcon = (props: IconProps) => (
  <Icon {...props}>
    <circle cx="10" cy="10.5" r="6.7" />
    <path d="M10 7.2V10.5l2.6 1.6M8 3.2h4" />
  </Icon>
);

export const PauseIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M7.3 5v10M12.7 5v10" />
  </Icon>
);

export const PlayIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M7 4.8l8 5.2-8 5.2V4.8z" />
  </Icon>
);
